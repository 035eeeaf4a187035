// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window over the simulated training board in instant mode: the window's
// sleeps move the board's clock, the message pump runs a scripted user, and
// HEX files are written to a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/headless_window.h"
#include "sim/backend/sim_backend.h"
#include "sim/board/board.h"
#include "tests/app/log_messages.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hex_line.h"
#include "tests/support/temp_dir.h"
#include "text/format.h"

namespace korvel::app::testing {

using sim::BoardEventKind;

using test_support::HexLine;

inline const std::string kEndOfFile = ":00000001FF\n";

// `count` records of 16 bytes from address 0, each filled with its number.
inline std::string RecordsFile(int count) {
    std::string file;
    for (int i = 0; i < count; ++i) file += HexLine(uint16_t(i * 16), std::vector<uint8_t>(16, uint8_t(i + 1)));
    return file + kEndOfFile;
}

// Makes the simulated board the only device for as long as it lives.
struct InstantSimulator {
    InstantSimulator() {
        const auto enabled = sim::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::Instant}).value();
        board = enabled.board;
        controls = enabled.controls;
    }
    ~InstantSimulator() { sim::DisableSimulator(); }
    InstantSimulator(const InstantSimulator&) = delete;
    InstantSimulator& operator=(const InstantSimulator&) = delete;
    std::shared_ptr<sim::Board> board;
    std::shared_ptr<sim::SimControls> controls;
};

// One window connected to a board of its own; a table of cases makes one
// for each case.
class SimulatedBoardWindow {
public:
    InstantSimulator simulator;
    std::shared_ptr<sim::Board>& board = simulator.board;
    HeadlessWindow window;
    HeadlessUi& ui = window.Ui();
    TKorvelClass& form = window.Form();
    // Message passes of the running operation, counted from 0; `onPass` is
    // the user acting during one of them.
    int passes = 0;
    std::function<void(int pass)> onPass;

    SimulatedBoardWindow() {
        form.SetSimulator(simulator.controls);
        ui.onSleep = [this](int ms) { board->AdvanceBy(std::chrono::milliseconds(ms)); };
        ui.onProcessMessages = [this] {
            if (onPass) onPass(passes);
            ++passes;
        };
    }

    // Connects at the user's speed `speedItem`; the board's log starts empty.
    void Connect(Cid speedItem = Cid::N96001) {
        ASSERT_TRUE(board);
        ASSERT_TRUE(window.Choose(speedItem));
        ASSERT_TRUE(window.ChooseDevice(0));
        ASSERT_NE(form.Device, nullptr);
        board->ClearEvents();
        logStart_ = ui.LogLines().size();
    }

    std::string WriteHexFile(const std::string& content) {
        const auto path = hexFiles_.Path() / text::Format("%d.hex", fileNumber_++);
        test_support::WriteFile(path, content);
        return path.string();
    }

    // "Прошивка" with `path` chosen in the open dialog.
    void Flash(const std::string& path) {
        passes = 0;
        ui.fileAnswers.push_back(path);
        ASSERT_TRUE(window.Choose(Cid::MenuItemOperationFlash));
    }
    void Erase() {
        passes = 0;
        ASSERT_TRUE(window.Choose(Cid::MenuItemOperationChipErase));
    }

    // The log lines since Connect, without their time stamps.
    std::vector<std::string> Messages() const { return LogMessages(ui, logStart_); }
    std::string LastMessage() const {
        const auto messages = Messages();
        return messages.empty() ? std::string() : messages.back();
    }

    size_t Count(BoardEventKind kind) const { return board->EventsOf(kind).size(); }
    // The write packets the loader took, in order.
    std::vector<sim::BoardEvent> WritePackets() const {
        std::vector<sim::BoardEvent> writes;
        for (const auto& event : board->EventsOf(BoardEventKind::LoaderPacket))
            if (event.value == 'W') writes.push_back(event);
        return writes;
    }

    // The window in operation mode (locked, the loader's speed on the line)
    // or outside it (as connected, the user's `speed` back on the line).
    void ExpectOperationMode(bool on, uint32_t speed) const {
        for (Cid control : {Cid::ButtonSerialSend, Cid::EditSerialMessage, Cid::MemoTerminal})
            EXPECT_EQ(ui.ControlEnabled(control), !on) << ComponentName(control);
        for (Cid menu : {Cid::MenuItemConnection, Cid::MenuItemOperations, Cid::MenuItemTerminal, Cid::MenuItemHelp})
            EXPECT_EQ(ui.MenuEnabled(menu), !on) << ComponentName(menu);
        EXPECT_EQ(ui.TimerRunning(), !on);
        EXPECT_EQ(ui.ControlVisible(Cid::ProgressBarFlash), on);
        EXPECT_EQ(ui.ControlVisible(Cid::ButtonCancelFlashing), on);
        if (board->IsUnplugged()) return;  // the speed could not be set
        const auto speeds = board->EventsOf(BoardEventKind::BaudRate);
        ASSERT_FALSE(speeds.empty());
        EXPECT_EQ(speeds.back().value, speed);
    }
    void ExpectUnlocked(int32_t userSpeed) const { ExpectOperationMode(false, uint32_t(userSpeed)); }
    void ExpectLocked() const { ExpectOperationMode(true, 9600); }

private:
    size_t logStart_ = 0;
    test_support::TempDir hexFiles_{"korvel-ops-"};
    int fileNumber_ = 0;
};

class WindowWithSimulatedBoard : public ::testing::Test, public SimulatedBoardWindow {};

}  // namespace korvel::app::testing
