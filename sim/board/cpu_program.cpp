// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/cpu_program.h"

#include <algorithm>
#include <cmath>

#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim {
namespace {

constexpr uint8_t kTb8 = 0x08;

SimTime FromSeconds(double seconds) {
    return std::chrono::duration_cast<SimTime>(std::chrono::duration<double>(seconds));
}

double ToSeconds(SimTime time) { return std::chrono::duration<double>(time).count(); }

// Modes 2 and 3 put a ninth bit (TB8 going out) between the data and the stop bit.
bool NineBits(uint8_t scon) { return (scon >> 6) >= 2; }

}  // namespace

CpuProgram::CpuProgram() : cpu_(nullptr, 0) {
    cpu_.setTransmitHandler([this](uint8_t byte, double bitRate) { Transmitted(byte, bitRate); });
}

void CpuProgram::Reset(const Flash& flash, SimTime at, UartTx&) {
    const auto program = flash.Program();
    cpu_.reset(program.data(), program.size());
    origin_ = at;
    scon_ = cpu_.sfr(sfr::SCON);
}

void CpuProgram::Receive(const WireByte& byte, SimTime at, UartTx& tx) {
    if (!held_) RunTo(at, tx);
    cpu_.receiveByte(byte.value);
    scon_ = cpu_.sfr(sfr::SCON);
}

void CpuProgram::Advance(SimTime to, UartTx& tx) { RunTo(to, tx); }

std::optional<SimTime> CpuProgram::NextWake(SimTime) const { return Now() + kStep; }

UartFormat CpuProgram::Format(const UartFormat&) const {
    UartFormat format;
    // Mode 0 is a shift register clocked by the chip: no frame gets in.
    format.baud = (scon_ >> 6) == 0 ? 0.0 : cpu_.uartReceiveBitRate();
    format.parity = NineBits(scon_) ? Parity::Mark : Parity::None;
    return format;
}

void CpuProgram::SkipTo(SimTime at) {
    const SimTime now = Now();
    if (at > now) origin_ += at - now;
}

SimTime CpuProgram::Now() const { return origin_ + FromSeconds(cpu_.simulatedSeconds()); }

void CpuProgram::RunHeld(const std::function<void(Aduc842Cpu&)>& action, SimTime at, UartTx& tx) {
    SkipTo(at);
    tx_ = &tx;
    action(cpu_);
    tx_ = nullptr;
    scon_ = cpu_.sfr(sfr::SCON);
}

void CpuProgram::RunTo(SimTime to, UartTx& tx) {
    if (held_) {
        SkipTo(to);
        return;
    }
    tx_ = &tx;
    // In slices, so that a change of the core clock inside one (cycles are
    // counted at the clock a slice starts with) overshoots little; each slice
    // rounds up, so the program ends at `to` or just past it.
    for (SimTime now = Now(); now < to; now = Now()) {
        const double cycles = std::ceil(ToSeconds(std::min(to - now, kStep)) * cpu_.coreClockHz());
        cpu_.run(std::max<uint64_t>(1, static_cast<uint64_t>(cycles)));
    }
    tx_ = nullptr;
    scon_ = cpu_.sfr(sfr::SCON);
}

// The frame has left the UART: it started one frame time before it ended.
void CpuProgram::Transmitted(uint8_t byte, double bitRate) {
    if (!tx_) return;
    const uint8_t scon = cpu_.sfr(sfr::SCON);
    UartFormat format;
    format.baud = bitRate;
    if (NineBits(scon)) format.parity = (scon & kTb8) ? Parity::Mark : Parity::Space;
    tx_->Shift(byte, Now() - FromSeconds(cpu_.transmitLateSeconds()) - FrameTime(format), format);
}

}  // namespace korvel::sim
