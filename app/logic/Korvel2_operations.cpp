// SPDX-License-Identifier: GPL-3.0-or-later
// The window's reset, chip erase and flash programming: the control lines,
// operation mode, and the handlers over the shared loader conversation.
#include <array>

#include "app/logic/Korvel2.h"
#include "app/logic/window_operation_host.h"
#include "platform/path.h"
#include "programmer/hex_file.h"
#include "programmer/loader_session.h"

namespace korvel::app {
namespace {

// Locked while an operation talks to the loader.
constexpr std::array kTerminalControls{Cid::ButtonSerialSend, Cid::EditSerialMessage, Cid::MemoTerminal};
constexpr std::array kTopMenus{Cid::MenuItemConnection, Cid::MenuItemOperations, Cid::MenuItemTerminal,
                               Cid::MenuItemHelp};

}  // namespace

// --- Control lines. Their statuses are ignored: a loader that does not start
// shows up as a missing sign-on.

FTDEV_STATUS TKorvelClass::ResetTarget() {
    if (!Device) return FTDEV_OK;
    WindowOperationHost host(*this, ui_);
    return programmer::ResetTarget(*Device, host);
}

void TKorvelClass::DownloadLineOn() {
    if (Device) Device->SetRts(1);
}

void TKorvelClass::DownloadLineOff() {
    if (Device) Device->SetRts(0);
}

void TKorvelClass::EnterDownloadMode() {
    if (!Device) return;
    WindowOperationHost host(*this, ui_);
    programmer::EnterDownloadMode(*Device, host);
}

// --- Operation mode.

void TKorvelClass::BeginOperation() {
    if (Device) Device->SetBaudRate(programmer::LOADER_BAUD_RATE);
    for (Cid control : kTerminalControls) ui_.SetControlEnabled(control, false);
    // The terminal must not take the loader's replies.
    ui_.StopTimer();
    for (Cid menu : kTopMenus) ui_.SetMenuEnabled(menu, false);
    // The loader needs the chip; the debugger takes it again afterwards.
    if (debugger_) debugger_->Suspend();
    ui_.SetControlVisible(Cid::ProgressBarFlash, true);
    ui_.SetProgressPosition(0);
    ui_.SetControlVisible(Cid::ButtonCancelFlashing, true);
}

void TKorvelClass::EndOperation() {
    // Nothing is saved at the start: an operation only starts while connected,
    // and that state has every control enabled and the timer running.
    if (Device) Device->SetBaudRate(static_cast<uint32_t>(BaudRate));
    for (Cid control : kTerminalControls) ui_.SetControlEnabled(control, true);
    ui_.StartTimer();
    for (Cid menu : kTopMenus) ui_.SetMenuEnabled(menu, true);
    ui_.SetControlVisible(Cid::ProgressBarFlash, false);
    ui_.SetControlVisible(Cid::ButtonCancelFlashing, false);
    if (debugger_) debugger_->Resume(writingProgram_ ? programFile_ : std::nullopt);
}

bool TKorvelClass::SignOnAndErase() {
    if (!Device) return false;
    WindowOperationHost host(*this, ui_);
    return programmer::SignOnAndErase(*Device, host);
}

// The virtual board writes its flash file when the chip is reset and when the
// device is closed: after each of these the log says whether that failed.
void TKorvelClass::ReportSimulatorFlash() {
    if (!simulator_) return;
    if (const std::string error = simulator_->TakeFlashError(); !error.empty()) LogMessage(error);
}

// --- Handlers of the Operations menu.

void TKorvelClass::MenuItemOperationResetClick(Cid) {
    if (!Device) return;
    // A dead line (an unplugged board) must not be reported as a reset.
    const FTDEV_STATUS status = ResetTarget();
    if (status != FTDEV_OK) {
        LogFailure("Ошибка сброса", status);
        return;
    }
    LogMessage("Сброс выполнен успешно.");
    ReportSimulatorFlash();
}

void TKorvelClass::MenuItemOperationChipEraseClick(Cid) {
    if (!Device) return;
    WindowOperationHost host(*this, ui_);
    programmer::ChipErase(*Device, host);
    ReportSimulatorFlash();
}

void TKorvelClass::MenuItemOperationFlashClick(Cid) {
    if (!Device) return;
    const auto path = ui_.RunFileDialog(Cid::KVOpenDialogHEX);
    if (!path) return;
    // The whole file is validated before the board is touched.
    const programmer::HexFile file = programmer::ReadHexFile(*path);
    if (!file.ok()) {
        LogMessage(file.error());
        return;
    }
    programFile_ = std::filesystem::path(platform::PathFromUtf8(*path));
    writingProgram_ = true;
    WindowOperationHost host(*this, ui_);
    programmer::FlashOptions options;
    if (ui_.MenuChecked(Cid::MenuItemOperationFastFlash)) options.fastBaudRate = programmer::kFastBaudRate;
    programmer::Flash(*Device, host, file.value(), options);
    writingProgram_ = false;
    ReportSimulatorFlash();
}

}  // namespace korvel::app
