// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/Korvel2.h"

#include <algorithm>

#include "app/logic/Korvel2_form.h"
#include "app/logic/integer_text.h"
#include "device/backend.h"
#include "device/line_setup.h"
#include "device/registry.h"
#include "platform/path.h"
#include "sim/backend/sim_controls.h"
#include "terminal/terminal_file_send.h"
#include "text/cp1251.h"
#include "text/format.h"
#include "text/log_line.h"

namespace korvel::app {

using korvel::text::Cp1251ToUtf8;
using korvel::text::Format;
using korvel::text::Utf8ToCp1251;

namespace {

constexpr int kPanelConnection = 0;
constexpr int kPanelSpeed = 1;
constexpr int kDefaultSpeed = 9600;
// Typed speeds are accepted strictly between these.
constexpr int32_t kTypedSpeedFloor = 75;
constexpr int32_t kTypedSpeedCeiling = 0x100000;
// How often a board that went away is looked for, in receive ticks (0.5 s).
constexpr int kWatchEveryTicks = 25;

constexpr const char* kAboutText =
    "Korvel v2.0\n"
    "\n"
    "Утилита для программирования лабораторных стендов\n"
    "на базе микроконтроллера ADuC842.\n"
    "\n"
    "© 2026 Korvel\n"
    "Проект Korvel\n"
    "\n"
    "Замечания и пожелания направляйте по:\n"
    "  korvel@example.org\n";

// As the log and the status bar quote it: the device's own words, control characters made harmless.
std::string Description(const FT_Device& device) {
    return korvel::text::QuotedText(Cp1251ToUtf8(device.GetInfo().Description));
}

}  // namespace

TKorvelClass::TKorvelClass(UserInterface& ui) : ui_(ui), timeSeparator_(ui.TimeSeparator()) {}

TKorvelClass::~TKorvelClass() = default;

// --- The window's own handlers.

void TKorvelClass::FormCreate(Cid) { DisconnectDevice(); }

void TKorvelClass::FormCloseQuery(Cid, bool& canClose) {
    // The progress bar is visible exactly while an erase or a programming runs.
    if (!ui_.ControlVisible(Cid::ProgressBarFlash)) return;
    if (ui_.QuestionBox("Внимание!", "Завершение работы программы прервёт прошивку контроллера. Продолжить?")) {
        AbortRequested = true;
    } else {
        canClose = false;
    }
}

void TKorvelClass::FormDestroy(Cid) { Device.reset(); }

void TKorvelClass::MenuItemConnectionExitClick(Cid) { ui_.RequestClose(); }

void TKorvelClass::ButtonCancelFlashingClick(Cid) { AbortRequested = true; }

void TKorvelClass::N15Click(Cid) { ui_.InformationBox("Информация о программе", kAboutText); }

void TKorvelClass::MenuItemHelpGuideClick(Cid) {
    const platform::GuideSearch guide = FindGuide();
    if (!guide.found) {
        LogMessage("Руководство пользователя не найдено, искали: " + platform::PlacesText(guide.places));
        return;
    }
    const std::string path = platform::PathToUtf8(*guide.found);
    if (!ui_.OpenDocument(path)) LogMessage("Не удалось открыть руководство пользователя " + path);
}

// --- Device menu, connect and disconnect.

void TKorvelClass::MenuItemConnectionClick(Cid) {
    // While connected the submenu keeps the items of the last rebuild.
    if (!Device) RebuildDeviceMenu();
}

void TKorvelClass::MenuItemConnectionConnectDeviceClick(Cid sender) {
    ConnectDevice(Utf8ToCp1251(ui_.MenuHint(sender)));
}

void TKorvelClass::MenuItemConnectionDisconnectClick(Cid) { DisconnectDevice(); }

void TKorvelClass::MenuItemConnectionNetworkClick(Cid) {
    const auto typed = ui_.InputQuery("Сетевой порт", "Адрес стенда (хост:порт)", networkAddress_);
    if (!typed) return;
    const size_t first = typed->find_first_not_of(" \t");
    if (first == std::string::npos) return;
    std::string address = typed->substr(first, typed->find_last_not_of(" \t") - first + 1);
    const std::string scheme = device::kRfc2217Scheme;
    if (address.rfind(scheme, 0) == 0) address.erase(0, scheme.size());
    networkAddress_ = address;
    ConnectDevice(scheme + address, true);
}

void TKorvelClass::ClearDeviceMenu() {
    while (ui_.MenuItemCount(Cid::MenuItemConnectionConnect) > 0) {
        const Cid child = ui_.MenuItemAt(Cid::MenuItemConnectionConnect, 0);
        ui_.RemoveMenuItem(Cid::MenuItemConnectionConnect, child);
        ui_.FreeMenuItem(child);
    }
}

void TKorvelClass::RebuildDeviceMenu() {
    FT_DeviceList devices;
    // A failed enumeration leaves the list empty, which is treated as no device.
    EnumerateDevices(devices);
    // Why a kind of port cannot be reached (FTDI's library missing), once a run.
    for (const std::string& notice : device::TakeBackendNotices()) LogMessage(notice);
    ClearDeviceMenu();
    if (devices.empty()) {
        ui_.SetMenuEnabled(Cid::MenuItemConnectionConnect, false);
        ui_.SetPanelText(kPanelConnection, "Не найдены устройства");
        ui_.RepaintStatusBar();
        return;
    }
    ui_.SetMenuEnabled(Cid::MenuItemConnectionConnect, true);
    for (const FT_DeviceInfo& info : devices) {
        if (info.Description.empty()) continue;
        const Cid item = ui_.CreateMenuItem(Cid::MenuItemConnectionConnect);
        ui_.SetMenuCaption(item, Cp1251ToUtf8(info.Description));
        ui_.SetMenuVisible(item, true);
        ui_.SetMenuHint(item, Cp1251ToUtf8(info.SerialNumber));
        ui_.BindMenuClick(item, [this](Cid sender) { MenuItemConnectionConnectDeviceClick(sender); });
        ui_.AddMenuItem(Cid::MenuItemConnectionConnect, item);
    }
}

void TKorvelClass::ConnectDevice(const std::string& serialNumber, bool byPath) {
    if (Device) DisconnectDevice();
    // The user's own choice ends a watch for a board that went away.
    reconnectSerial_.reset();
    FTDEV_STATUS status = FTDEV_OK;
    Device.reset(byPath ? FT_Device::CreateForPath(serialNumber.c_str(), &status)
                        : FT_Device::Create(serialNumber.c_str(), &status));
    if (!Device) {
        LogMessage(Format("Ошибка подключения: %s", Cp1251ToUtf8(FT_StatusName(status)).c_str()));
        LogCause(FT_Device::LastOpenError());
        return;
    }
    EnterConnected("Подключено: %s");
}

void TKorvelClass::EnterConnected(const char* logFormat) {
    // A speed the port replaced with another is said; the connection stays.
    if (const FTDEV_STATUS speed = SetUpConnectedLine(*Device, static_cast<uint32_t>(BaudRate)); speed != FTDEV_OK) {
        LogMessage(FT_StatusLine("Ошибка установки скорости", speed));
        LogCause(Device->LastOsError());
    }

    const std::string name = Description(*Device);
    LogMessage(Format(logFormat, name.c_str()));
    if (const std::string remark = Device->SetupRemark(); !remark.empty()) LogMessage(remark);
    // An erased virtual board is silent, as a real one: the log says why.
    const bool simulator = simulator_ && sim::IsSimulatorSerial(Device->GetInfo().SerialNumber);
    if (simulator && simulator_->ProgramEmpty()) LogMessage(sim::kSimulatorProgramEmptyLine);
    ui_.SetPanelText(kPanelConnection, Format("Подключено: %s", name.c_str()));
    ui_.RepaintStatusBar();

    ui_.SetMenuEnabled(Cid::MenuItemConnectionDisconnect, true);
    ui_.SetMenuEnabled(Cid::MenuItemOperationReset, true);
    ui_.SetMenuEnabled(Cid::MenuItemOperationChipErase, true);
    ui_.SetMenuEnabled(Cid::MenuItemOperationFlash, true);
    ui_.SetMenuEnabled(Cid::MenuItemTerminalSendFile, true);
    ui_.SetControlEnabled(Cid::ButtonSerialSend, true);
    if (simulator) {
        simControls_ = simulator_;
        // What the firmware uses that the board cannot show goes to the log, once each,
        // those from before the connection first.
        simControls_->WatchNotes([this](const std::string& note) { LogMessage(note); });
        ui_.SetMenuEnabled(Cid::MenuItemConnectionSimPanel, true);
        ui_.SetMenuEnabled(Cid::MenuItemConnectionDebugger, true);
    }
    ui_.StartTimer();
}

void TKorvelClass::MenuItemConnectionSimPanelClick(Cid) {
    if (simControls_) ui_.ShowSimulatorPanel(simControls_);
}

void TKorvelClass::MenuItemConnectionDebuggerClick(Cid) {
    if (!simControls_) return;
    if (!debugger_) debugger_ = std::make_unique<DebugPanelModel>(simControls_, programFile_);
    // Closed by the user: the processor goes back to running in real time.
    ui_.ShowDebuggerPanel(*debugger_, [this] { debugger_.reset(); });
}

void TKorvelClass::CloseDebugger() {
    ui_.CloseDebuggerPanel();
    debugger_.reset();
}

void TKorvelClass::DisconnectDevice() {
    ui_.SetMenuEnabled(Cid::MenuItemConnectionDebugger, false);
    CloseDebugger();
    ui_.SetMenuEnabled(Cid::MenuItemConnectionSimPanel, false);
    ui_.CloseSimulatorPanel();
    if (simControls_) {
        simControls_->WatchNotes(nullptr);
        simControls_.reset();
    }
    // A file being sent ends with its device; the window is unlocked first.
    if (fileSend_) EndFileSend(Format(korvel::terminal::kFileSendStoppedFormat, fileSend_->name.c_str()));
    ui_.SetMenuEnabled(Cid::MenuItemTerminalSendFile, false);
    ui_.SetMenuEnabled(Cid::MenuItemConnectionDisconnect, false);
    ui_.SetMenuEnabled(Cid::MenuItemOperationReset, false);
    ui_.SetMenuEnabled(Cid::MenuItemOperationChipErase, false);
    ui_.SetMenuEnabled(Cid::MenuItemOperationFlash, false);
    ui_.SetPanelText(kPanelConnection, "Нет подключения");
    ui_.RepaintStatusBar();
    if (Device) {
        LogMessage(Format("Отключено: %s", Description(*Device).c_str()));
        Device.reset();
        ReportSimulatorFlash();
    }
    ui_.SetControlEnabled(Cid::ButtonSerialSend, false);
    ui_.StopTimer();
    // Nothing more arrives for the live log until the next connect.
    if (liveLog_.IsOpen() && !liveLog_.Sync()) LiveLogFailed();
}

void TKorvelClass::DeviceLost() {
    LogMessage(Format("Устройство отключено: %s", Description(*Device).c_str()));
    const std::string serial = Device->GetInfo().SerialNumber;
    DisconnectDevice();
    if (!ui_.MenuChecked(Cid::MenuItemConnectionAutoReconnect)) return;
    // The timer goes on while disconnected, to watch for the same board.
    reconnectSerial_ = serial;
    watchTicks_ = 0;
    ui_.StartTimer();
}

void TKorvelClass::WatchForReturn() {
    if (!reconnectSerial_) return;
    // The mark is read at each look: unchecking it ends the watch.
    if (!ui_.MenuChecked(Cid::MenuItemConnectionAutoReconnect)) {
        reconnectSerial_.reset();
        ui_.StopTimer();
        return;
    }
    if (++watchTicks_ < kWatchEveryTicks) return;
    watchTicks_ = 0;
    FT_DeviceList devices;
    EnumerateDevices(devices);
    const bool back = std::any_of(devices.begin(), devices.end(),
                                  [&](const FT_DeviceInfo& info) { return info.SerialNumber == *reconnectSerial_; });
    if (!back) return;
    // A board that is listed but does not open yet (still being set up by the
    // system) is tried again at the next look, without a log line each time.
    FTDEV_STATUS status = FTDEV_OK;
    Device.reset(FT_Device::Create(reconnectSerial_->c_str(), &status));
    if (!Device) return;
    reconnectSerial_.reset();
    EnterConnected("Переподключено: %s");
}

// --- UART speed.

void TKorvelClass::N42341Click(Cid sender) {
    // The toolkit has already moved the mark to the chosen item.
    ApplySpeed(ReadInteger(ui_.MenuHint(sender)).value_or(kDefaultSpeed));
}

void TKorvelClass::MenuItemConnectionUARTSpeedCustomClick(Cid) {
    const auto typed = ui_.InputQuery("Скорость", "Введите скорость UART", Format("%d", BaudRate));
    if (!typed) return;
    const int32_t speed = ReadInteger(*typed).value_or(BaudRate);
    if (speed <= kTypedSpeedFloor || speed >= kTypedSpeedCeiling) return;
    const std::string caption = Format("%d", speed);
    const int count = ui_.MenuItemCount(Cid::MenuItemConnectionUARTSpeed);
    for (int i = 0; i < count; ++i) {
        const Cid item = ui_.MenuItemAt(Cid::MenuItemConnectionUARTSpeed, i);
        ui_.SetMenuChecked(item, ui_.MenuCaption(item) == caption);
    }
    ApplySpeed(speed);
}

void TKorvelClass::ApplySpeed(int32_t speed) {
    BaudRate = speed;
    ui_.SetPanelText(kPanelSpeed, Format("Скорость: %d бит/с", speed));
    ui_.RepaintStatusBar();
    if (!Device) return;
    const FTDEV_STATUS status = Device->SetBaudRate(static_cast<uint32_t>(speed));
    if (status != FTDEV_OK) LogFailure("Ошибка при установки скорости", status);
}

// --- The event log.

void TKorvelClass::LogCause(const FT_OsError& error) {
    if (const std::string cause = FT_CauseLine(error); !cause.empty()) LogMessage(cause);
}

void TKorvelClass::LogFailure(const char* what, FTDEV_STATUS status) {
    LogMessage(FT_StatusLine(what, status));
    if (Device) LogCause(Device->LastOsError());
}

void TKorvelClass::LogMessage(const std::string& message) {
    const std::string stamp = korvel::text::LogTimestamp(ui_.Now(), timeSeparator_);
    ui_.AppendLogLine(korvel::text::LogLine(stamp, message));
}

// The handlers of the operations are in Korvel2_operations.cpp, those of the
// terminal in Korvel2_terminal.cpp.

}  // namespace korvel::app
