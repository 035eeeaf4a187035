// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/backend/sim_board_controls.h"

#include "sim/diagnose/diagnosis.h"

#include <chrono>

#include "sim/board/board.h"

namespace korvel::sim {
namespace {

// Releases the board's processor when it goes.
class BoardHold final : public ProcessorHold {
public:
    explicit BoardHold(std::shared_ptr<Board> board) : board_(std::move(board)) { board_->HoldProcessor(true); }
    ~BoardHold() override { board_->HoldProcessor(false); }
    BoardHold(const BoardHold&) = delete;
    BoardHold& operator=(const BoardHold&) = delete;

    bool Step(const std::function<void(Aduc842Cpu&)>& action) override { return board_->StepHeldProcessor(action); }

private:
    std::shared_ptr<Board> board_;
};

class BoardControls final : public SimControls {
public:
    BoardControls(std::shared_ptr<Board> board, bool standIn) : board_(std::move(board)), standIn_(standIn) {}

    SimPanelState State() override {
        SimPanelState state;
        for (int ch = 0; ch < 8; ++ch) state.adcVolts[ch] = board_->AdcInput(ch);
        for (int port = 0; port < 4; ++port) state.pulledLow[port] = board_->PinsPulledLow(port);
        state.notModelled = board_->NotModelled();
        state.supplyLow = board_->SupplyLow();
        state.spiInput = board_->SpiInput();
        const auto view = board_->View();
        if (!view) return state;
        state.running = true;
        state.coreClockHz = view->coreClockHz;
        state.pins = view->pins;
        state.dacVolts = view->dacVolts;
        state.pwmDuty = view->pwmDuty;
        state.hour = view->hour;
        state.minute = view->minute;
        state.second = view->second;
        state.hundredths = view->hundredths;
        return state;
    }
    void SetAdcVolts(int channel, double volts) override { board_->SetAdcInput(channel, volts); }
    void SetPinLow(int port, int bit, bool low) override {
        const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
        const uint8_t old = board_->PinsPulledLow(port);
        board_->SetPinsPulledLow(port, static_cast<uint8_t>(low ? old | mask : old & ~mask));
    }
    void SetSupplyLow(bool low) override { board_->SetSupplyLow(low); }
    void SetSpiInput(uint8_t byte) override { board_->SetSpiInput(byte); }
    std::vector<std::string> Findings(uint32_t hostBaud, uint64_t bytesReceived) override {
        std::vector<std::string> findings;
        board_->InspectProcessor([&](Aduc842Cpu& cpu) {
            findings = Diagnose(cpu, {hostBaud, bytesReceived, nullptr, true});
        });
        return findings;
    }
    void WatchPorts(std::function<void(int, uint8_t, double)> watcher) override {
        if (!watcher) {
            board_->SetPortWatcher(nullptr);
            return;
        }
        board_->SetPortWatcher([watcher = std::move(watcher)](int port, uint8_t pins, SimTime at) {
            watcher(port, pins, std::chrono::duration<double>(at).count());
        });
    }

    void WatchNotes(std::function<void(const std::string&)> watcher) override {
        board_->SetNoteWatcher(std::move(watcher));
    }

    std::string TakeFlashError() override { return board_->TakeFlashFileError(); }
    bool ProgramEmpty() override { return !standIn_ && board_->GetFlash().ProgrammedBytes() == 0; }
    std::unique_ptr<ProcessorHold> HoldProcessor() override {
        if (board_->ProcessorHeld()) return nullptr;
        return std::make_unique<BoardHold>(board_);
    }

private:
    std::shared_ptr<Board> board_;
    bool standIn_;
};

}  // namespace

std::shared_ptr<SimControls> MakeSimControls(std::shared_ptr<Board> board, bool standIn) {
    return board ? std::make_shared<BoardControls>(std::move(board), standIn) : nullptr;
}

}  // namespace korvel::sim
