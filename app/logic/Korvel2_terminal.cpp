// SPDX-License-Identifier: GPL-3.0-or-later
// The serial terminal of the main window: the receive tick, sending, clearing
// and saving. Rendering, send bytes and the file format live in terminal/.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "app/logic/Korvel2.h"
#include "terminal/terminal_save.h"
#include "terminal/terminal_send.h"
#include "text/format.h"

namespace korvel::app {

using korvel::text::Format;

namespace {

// One read takes at most this much of the receive queue.
constexpr uint32_t kReadBytes = 64 * 1024;
// What one tick takes at most before the window gets to paint and take input
// again; the device's queue keeps the rest, and the next tick follows at once
// when this one overran its period. About 0.9 s of input at the bridge's top
// speed, far more than arrives between two ticks.
constexpr uint32_t kTickBytes = 256 * 1024;
// How often a save takes in what the board sends while the file is written:
// half the receive timer's period.
constexpr std::chrono::milliseconds kSaveReceivePeriod{10};

// The line end that the marks of "Конец строки" choose. With none marked, as
// after choosing the marked item again, lines end as they always did: in LF.
korvel::terminal::LineEnd MarkedLineEnd(const UserInterface& ui) {
    using korvel::terminal::LineEnd;
    if (ui.MenuChecked(Cid::MenuItemTerminalLineEndCR)) return LineEnd::Cr;
    if (ui.MenuChecked(Cid::MenuItemTerminalLineEndCRLF)) return LineEnd::CrLf;
    if (ui.MenuChecked(Cid::MenuItemTerminalLineEndNone)) return LineEnd::None;
    return LineEnd::Lf;
}

}  // namespace

// --- Receive and display.

void TKorvelClass::TimerQueueReaderTimer(Cid) {
    if (liveLog_.IsOpen() && !liveLog_.Tick()) LiveLogFailed();
    if (!Device) return WatchForReturn();
    ReceiveWaiting();
    // A file being sent goes on by one piece per tick (Korvel2_file_send.cpp).
    if (fileSend_) SendFilePiece();
}

void TKorvelClass::ReceiveWaiting() {
    // Everything that is waiting, in order: a single read per tick would drain
    // far less than the board sends at the higher speeds, and the bytes that
    // overflow the queue would be lost.
    std::string buffer;
    uint32_t taken = 0;
    while (taken < kTickBytes) {
        FTDEV_STATUS status = FTDEV_OK;
        const int32_t waiting = Device->GetQueueStatus(&status);
        // A hang-up or an I/O error is an unplugged board; any other failure
        // is left to the next tick.
        if (FT_IsDeviceGone(status)) return DeviceLost();
        if (waiting <= 0) return;
        const uint32_t want = std::min({static_cast<uint32_t>(waiting), kReadBytes, kTickBytes - taken});
        buffer.resize(want);
        uint32_t got = 0;
        // A failed read shows nothing of this attempt and says nothing.
        status = Device->Read(buffer.data(), want, &got);
        if (FT_IsDeviceGone(status)) return DeviceLost();
        if (status != FTDEV_OK || got == 0) return;
        const std::string_view bytes(buffer.data(), std::min(got, want));
        TerminalAppend(bytes);
        taken += static_cast<uint32_t>(bytes.size());
    }
}

void TKorvelClass::TerminalAppend(std::string_view chunk) {
    // The marks are read for every chunk: a change applies from the next one on.
    const bool binary = ui_.MenuChecked(Cid::MenuItemTerminalModeBinary);
    const bool cp866 = ui_.MenuChecked(Cid::MenuItemTerminalCharsetCP8661);
    const std::string stamp =
        ui_.MenuChecked(Cid::MenuItemTerminalTimestamps) ? korvel::terminal::LineStamp(ui_.Now()) : "";
    bool logFailed = false;
    // One append for all of it: the pane's cost is per append, not per byte.
    const std::string text = received_.Take(chunk, binary, cp866, stamp, logFailed);
    if (!text.empty()) ui_.AppendTerminalText(text, ui_.MenuChecked(Cid::MenuItemTerminalAutoScroll));
    if (logFailed) LiveLogFailed();
}

// --- Send.

void TKorvelClass::ButtonSerialSendClick(Cid) {
    if (!Device) return;
    const std::string typed = ui_.EditText();
    if (typed.empty()) return;
    const auto send =
        korvel::terminal::BuildSendBytes(typed, ui_.MenuChecked(Cid::MenuItemTerminalModeBinary), MarkedLineEnd(ui_));
    if (send.HasOddDigits()) {
        LogMessage(Format("Ошибка: введено нечётное количество шестнадцатеричных символов (%d).", send.oddDigits));
        return;
    }
    if (send.bytes.empty()) return;
    uint32_t written = 0;
    const FTDEV_STATUS status = Device->Write(send.bytes.data(), static_cast<uint32_t>(send.bytes.size()), &written);
    if (status != FTDEV_OK) {
        // The typed text stays in the edit for another try.
        LogFailure("Ошибка отправки:", status);
        return;
    }
    history_.Add(typed);
    ui_.ClearEdit();
}

void TKorvelClass::EditSerialMessageKeyDown(Cid, int& key, ShiftState) {
    // Enter sends with any modifiers and still reaches the edit.
    if (key == kKeyEnter && ui_.ControlEnabled(Cid::ButtonSerialSend)) ButtonSerialSendClick(Cid::ButtonSerialSend);
    // Up and Down walk the lines sent; the edit itself does nothing with them.
    if (key == kKeyUp || key == kKeyDown) {
        const auto line = key == kKeyUp ? history_.Older(ui_.EditText()) : history_.Newer();
        if (line) ui_.SetEditText(*line);
        key = 0;
    }
}

// --- Clear and save.

void TKorvelClass::MenuItemTerminalClearClick(Cid) {
    ui_.ClearTerminal();
    received_.StartOver();
}

void TKorvelClass::MenuItemTerminalSaveClick(Cid) {
    const auto name = ui_.RunFileDialog(Cid::KVSaveDialogTerminal);
    if (!name) return;
    SaveTerminal(*name);
}

void TKorvelClass::SaveTerminal(const std::string& name) {
    // Written beside the target and renamed over it only when all of it is on
    // disk: a failed save leaves an existing file as it was. The text as it
    // stands is written on another thread while this one keeps taking what the
    // board sends, so that no byte is lost to a full receive queue however
    // long the save takes; what arrives meanwhile goes on screen and into the
    // next save.
    const auto status = korvel::terminal::SaveTerminalPieces(
        name, ui_.TerminalPieces(), [this] { TimerQueueReaderTimer(Cid::TimerQueueReader); }, kSaveReceivePeriod);
    if (const char* format = korvel::terminal::SaveStatusFormat(status)) LogMessage(Format(format, name.c_str()));
}

// --- The live log.

void TKorvelClass::MenuItemTerminalLiveLogClick(Cid) {
    // The toolkit has flipped the mark: marked asks for a file, unmarked closes it.
    if (!ui_.MenuChecked(Cid::MenuItemTerminalLiveLog)) {
        liveLog_.Close();
        return;
    }
    const auto name = ui_.RunFileDialog(Cid::KVSaveDialogLiveLog);
    if (name && liveLog_.Open(*name)) {
        LogMessage(Format(korvel::terminal::kLiveLogStartedFormat, name->c_str()));
        return;
    }
    if (name)
        LogMessage(Format(korvel::terminal::SaveStatusFormat(korvel::terminal::SaveStatus::OpenFailed), name->c_str()));
    ui_.SetMenuChecked(Cid::MenuItemTerminalLiveLog, false);
}

void TKorvelClass::LiveLogFailed() {
    LogMessage(Format(korvel::terminal::kLiveLogFailedFormat, liveLog_.Path().c_str()));
    liveLog_.Close();
    ui_.SetMenuChecked(Cid::MenuItemTerminalLiveLog, false);
}

}  // namespace korvel::app
