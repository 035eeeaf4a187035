// SPDX-License-Identifier: GPL-3.0-or-later
// The chip's pins, analog inputs and outputs as the board's panel and the CLI
// reach them, and what the processor model tells the board.

#include <string>

#include "sim/board/board.h"
#include "sim/board/board_internal.h"
#include "sim/board/cpu_program.h"

namespace korvel::sim {

void Board::AttachChip(CpuProgram& program) {
    Aduc842Cpu& cpu = program.Cpu();
    for (int ch = 0; ch < 8; ++ch) cpu.setAdcInput(ch, adcInputs_[ch]);
    for (int port = 0; port < 4; ++port) cpu.setPinsPulledLow(port, pulledLow_[port]);
    cpu.setSupplyLow(supplyLow_);
    cpu.setSpiInput(spiInput_);
    // The data Flash/EE is the board's: kept in the flash file and reached by the loader.
    cpu.setDataFlash(flash_.DataBytes(), [this] { FlashChanged(); });
    cpu.setNotModelledHandler([this](const char* what) {
        notModelled_.push_back(std::string("Виртуальный стенд: ") + what + " не моделируется");
        if (noteWatcher_) noteWatcher_(notModelled_.back());
    });
    program.SetHeld(processorHeld_);
    CpuProgram* p = &program;
    cpu.setPortHandler([this, p](int port, uint8_t pins) {
        if (portWatcher_) portWatcher_(port, pins, p->Now());
    });
}

void Board::SetNoteWatcher(std::function<void(const std::string&)> watcher) {
    noteWatcher_ = std::move(watcher);
    if (noteWatcher_)
        for (const std::string& note : notModelled_) noteWatcher_(note);
}

void Board::SetAdcInput(int channel, double volts) {
    Sync();
    adcInputs_[channel & 7] = volts;
    if (auto* cpu = dynamic_cast<CpuProgram*>(firmware_.get())) cpu->Cpu().setAdcInput(channel & 7, volts);
}

void Board::SetPinsPulledLow(int port, uint8_t mask) {
    Sync();
    pulledLow_[port & 3] = mask;
    if (auto* cpu = dynamic_cast<CpuProgram*>(firmware_.get())) cpu->Cpu().setPinsPulledLow(port & 3, mask);
}

void Board::SetSpiInput(uint8_t byte) {
    Sync();
    spiInput_ = byte;
    if (auto* cpu = dynamic_cast<CpuProgram*>(firmware_.get())) cpu->Cpu().setSpiInput(byte);
}

void Board::SetSupplyLow(bool low) {
    Sync();
    supplyLow_ = low;
    if (auto* cpu = dynamic_cast<CpuProgram*>(firmware_.get())) cpu->Cpu().setSupplyLow(low);
}

Aduc842Cpu* Board::RestartProcessor() {
    Sync();
    StartProgram(now_);
    if (program_ != firmware_.get() || !firmware_ || faults_.chatteringFirmware) return nullptr;
    return &static_cast<CpuProgram*>(firmware_.get())->Cpu();
}

void Board::HoldProcessor(bool held) {
    Sync();
    processorHeld_ = held;
    if (auto* cpu = dynamic_cast<CpuProgram*>(firmware_.get())) {
        cpu->SetHeld(held);
        // Released, it starts from now: the time it was held is not caught up.
        if (!held) cpu->SkipTo(now_);
    }
}

bool Board::ModelRunsProgram() const {
    return chip_ == ChipState::Program && firmware_ && program_ == firmware_.get() && !faults_.chatteringFirmware;
}

bool Board::StepHeldProcessor(const std::function<void(Aduc842Cpu&)>& action) {
    if (!processorHeld_) return false;
    Sync();
    if (!ModelRunsProgram()) return false;
    ChipTx tx = ProgramTx();
    static_cast<CpuProgram*>(firmware_.get())->RunHeld(action, now_, tx);
    return true;
}

bool Board::InspectProcessor(const std::function<void(Aduc842Cpu&)>& action) {
    Sync();
    if (!ModelRunsProgram()) return false;
    action(static_cast<CpuProgram*>(firmware_.get())->Cpu());
    return true;
}

std::optional<ChipView> Board::View() {
    if (!ModelRunsProgram()) return std::nullopt;
    Sync();
    Aduc842Cpu& cpu = static_cast<CpuProgram*>(firmware_.get())->Cpu();
    ChipView view;
    view.coreClockHz = cpu.coreClockHz();
    for (int port = 0; port < 4; ++port) view.pins[port] = cpu.pins(port);
    for (int i = 0; i < 2; ++i) {
        view.dacVolts[i] = cpu.dacVolts(i);
        view.pwmDuty[i] = cpu.pwmDuty(i);
    }
    const auto tic = cpu.ticTime();
    view.hour = tic.hour;
    view.minute = tic.minute;
    view.second = tic.second;
    view.hundredths = tic.hundredths;
    return view;
}

}  // namespace korvel::sim
