#pragma once
// Windows for the terminal's tests: one connected to a scripted board, one
// connected to the simulated training board in instant mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim_backend.h"
#include "window_with_boards.h"

namespace korvel::app::testing {

// The messages of the log lines, without their time stamps.
inline std::vector<std::string> LogMessages(const HeadlessUi& ui) {
    std::vector<std::string> messages;
    for (const std::string& line : ui.LogLines()) {
        const auto end = line.find("]: ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 3));
    }
    return messages;
}

inline std::string Bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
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
    std::vector<std::string> NewLog() const {
        auto all = LogMessages(ui);
        return {all.begin() + static_cast<std::ptrdiff_t>(connectLog), all.end()};
    }

    std::shared_ptr<DoubleDevice> board;
    size_t connectLog = 0;
};

// Connected to the simulated board (erased, so its firmware echoes), instant mode.
class TerminalWithSimulatedBoard : public WindowWithBoards {
protected:
    void Connect(int32_t speed) {
        korvel::device::SimulatorOptions options;
        options.timing = korvel::sim::TimingMode::Instant;
        sim = korvel::device::EnableSimulator(options);
        ASSERT_TRUE(sim);
        window.Form().BaudRate = speed;
        window.Form().ConnectDevice(korvel::device::kSimulatorSerial);
        ASSERT_TRUE(window.Form().Device);
        ASSERT_TRUE(ui.TimerRunning());
    }

    void TearDown() override {
        window.Destroy();
        korvel::device::DisableSimulator();
    }

    std::string SentToBoard() {
        sim->Settle();
        const auto bytes = sim->BytesFromHost();
        return std::string(bytes.begin(), bytes.end());
    }

    std::shared_ptr<korvel::sim::Board> sim;
};

}  // namespace korvel::app::testing
