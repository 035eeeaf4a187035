// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows for the terminal's tests: one connected to a scripted board, one
// connected to the simulated training board in instant mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/backend/sim_backend.h"
#include "sim/board/banner_echo_program.h"
#include "tests/app/log_messages.h"
#include "tests/app/window_with_boards.h"

namespace korvel::app::testing {

inline std::string Bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
}

// Sets the terminal menu's marks a case asks for; the others stay as the
// window starts them.
inline void ChooseMarks(HeadlessWindow& window, bool binary, bool cp866) {
    if (binary) {
        ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    }
    if (cp866) {
        ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalCharsetCP8661));
    }
}

// Connected to a scripted board; what the board sends is fed to it.
class TerminalWithBoard : public WindowWithBoards {
protected:
    void SetUp() override {
        board = AddBoard("T1", "Стенд");
        ASSERT_TRUE(window.ChooseDevice(0));
        ASSERT_TRUE(window.Form().Device);
        connectLog = ui.LogLines().size();
    }

    // The board sends `bytes`; one tick of the receive timer follows.
    void Receive(const std::string& bytes) {
        board->Feed(bytes);
        window.Tick();
    }

    // The log lines written since connecting, without time stamps.
    std::vector<std::string> NewLog() const { return LogMessages(ui, connectLog); }

    std::shared_ptr<DoubleDevice> board;
    size_t connectLog = 0;
};

// Connected to the simulated board, instant mode, its firmware an echo at
// whatever speed the window uses.
class TerminalWithSimulatedBoard : public WindowWithBoards {
protected:
    void Connect(int32_t speed) {
        korvel::sim::SimulatorOptions options;
        options.timing = korvel::sim::TimingMode::Instant;
        options.userProgram = [] { return std::make_unique<korvel::sim::BannerEchoProgram>(); };
        sim = korvel::sim::EnableSimulator(options).value().board;
        ASSERT_TRUE(sim);
        window.Form().BaudRate = speed;
        window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
        ASSERT_TRUE(window.Form().Device);
        ASSERT_TRUE(ui.TimerRunning());
    }

    void TearDown() override {
        window.Destroy();
        korvel::sim::DisableSimulator();
    }

    std::string SentToBoard() {
        sim->Settle();
        const auto bytes = sim->BytesFromHost();
        return std::string(bytes.begin(), bytes.end());
    }

    std::shared_ptr<korvel::sim::Board> sim;
};

}  // namespace korvel::app::testing
