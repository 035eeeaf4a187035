// SPDX-License-Identifier: GPL-3.0-or-later
// "Отправить файл...": the file's bytes go out as they are, one piece per tick
// of the receive timer, so the window keeps painting, showing what arrives and
// taking the cancel button. Panel 2 shows the progress.
#include <array>
#include <chrono>

#include "app/logic/Korvel2.h"
#include "terminal/terminal_file_send.h"
#include "text/format.h"

namespace korvel::app {

using korvel::text::Format;

namespace {

constexpr int kPanelProgress = 2;
// Locked while a file goes out: nothing may close the device or write to it
// in between. The terminal view stays live.
constexpr std::array kLockedMenus{Cid::MenuItemConnection, Cid::MenuItemOperations, Cid::MenuItemTerminal,
                                  Cid::MenuItemHelp};
constexpr std::array kLockedControls{Cid::ButtonSerialSend, Cid::EditSerialMessage};

}  // namespace

void TKorvelClass::MenuItemTerminalSendFileClick(Cid) {
    if (!Device || fileSend_) return;
    const auto name = ui_.RunFileDialog(Cid::KVOpenDialogSendFile);
    if (!name) return;
    auto bytes = korvel::terminal::ReadFileBytes(*name);
    if (!bytes) {
        LogMessage(Format(korvel::terminal::kFileUnreadableFormat, name->c_str()));
        return;
    }
    fileSend_ = FileSend{*name, std::move(*bytes), 0};
    AbortRequested = false;
    for (Cid menu : kLockedMenus) ui_.SetMenuEnabled(menu, false);
    for (Cid control : kLockedControls) ui_.SetControlEnabled(control, false);
    ui_.SetControlVisible(Cid::ButtonCancelFlashing, true);
    ui_.SetPanelText(kPanelProgress, Format(korvel::terminal::kFileSendProgressFormat, 0));
    ui_.RepaintStatusBar();
}

void TKorvelClass::SendFilePiece() {
    if (!Device || !fileSend_) return;
    FileSend& send = *fileSend_;
    if (AbortRequested) {
        EndFileSend(Format(korvel::terminal::kFileSendStoppedFormat, send.name.c_str()));
        return;
    }
    const size_t piece = std::min(send.bytes.size() - send.sent,
                                  korvel::terminal::FilePieceBytes(BaudRate, std::chrono::milliseconds(20)));
    if (piece > 0) {
        uint32_t written = 0;
        const FTDEV_STATUS status =
            Device->Write(send.bytes.data() + send.sent, static_cast<uint32_t>(piece), &written);
        if (FT_IsDeviceGone(status)) return DeviceLost();  // which ends the send too
        if (status != FTDEV_OK) {
            EndFileSend("");
            LogFailure("Ошибка отправки:", status);
            return;
        }
        // A write that timed out took less; the rest goes with the next piece.
        send.sent += std::min<size_t>(written, piece);
    }
    if (send.sent < send.bytes.size()) {
        ui_.SetPanelText(kPanelProgress, Format(korvel::terminal::kFileSendProgressFormat,
                                                korvel::terminal::FileSendPercent(send.sent, send.bytes.size())));
        ui_.RepaintStatusBar();
        return;
    }
    EndFileSend(Format(korvel::terminal::kFileSentFormat, send.name.c_str()));
}

void TKorvelClass::EndFileSend(const std::string& message) {
    if (!fileSend_) return;
    fileSend_.reset();
    for (Cid menu : kLockedMenus) ui_.SetMenuEnabled(menu, true);
    for (Cid control : kLockedControls) ui_.SetControlEnabled(control, true);
    ui_.SetControlVisible(Cid::ButtonCancelFlashing, false);
    ui_.SetPanelText(kPanelProgress, "");
    ui_.RepaintStatusBar();
    if (!message.empty()) LogMessage(message);
}

}  // namespace korvel::app
