// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user program as the chip really runs it: the processor model executing
// what was written into the program flash. The UART's bit rate follows from
// the firmware's own timer settings, so a firmware set to the wrong speed is
// garbled both ways as on the bench.
//
// The model runs behind the board's clock, in steps of at most kStep: a byte
// the host sends reaches the program at its exact arrival time, and a byte
// the program sends goes on the wire with its exact start time, though the
// board learns of it up to kStep late (far less than the bridge's latency
// timer, the first thing that delays it on its way to the host).
#include <chrono>
#include <functional>
#include <optional>

#include "sim/board/user_program.h"
#include "sim/cpu/aduc842_cpu.h"

namespace korvel::sim {

class CpuProgram final : public UserProgram {
public:
    static constexpr SimTime kStep = std::chrono::milliseconds(1);

    CpuProgram();
    CpuProgram(const CpuProgram&) = delete;
    CpuProgram& operator=(const CpuProgram&) = delete;

    // A reset of the part: the flash is read again, the registers start over,
    // internal RAM and XRAM keep what they held.
    void Reset(const Flash& flash, SimTime at, UartTx& tx) override;
    // Runs the program up to `at`, then puts the byte in SBUF as the UART
    // does (lost when the receiver is off or RI is still set).
    void Receive(const WireByte& byte, SimTime at, UartTx& tx) override;
    void Advance(SimTime to, UartTx& tx) override;
    std::optional<SimTime> NextWake(SimTime txFreeAt) const override;
    // The receiver's bit rate as the firmware set it; 0 in mode 0 (the reset
    // state) and while its baud clock is stopped: nothing is received then.
    // Modes 2 and 3 take a ninth bit.
    UartFormat Format(const UartFormat& host) const override;
    bool Background() const override { return true; }
    bool RunsWhilePolled() const override { return true; }
    void SkipTo(SimTime at) override;

    // Held for a debugger: the board's clock carries the program's time along
    // without running it, and a byte received waits in SBUF.
    void SetHeld(bool held) { held_ = held; }
    // Runs `action` on the held processor from the board's time `at` (or the
    // program's, when that is later), the UART's frames going to `tx`.
    void RunHeld(const std::function<void(Aduc842Cpu&)>& action, SimTime at, UartTx& tx);

    // Where the program is on the board's clock.
    SimTime Now() const;
    const Aduc842Cpu& Cpu() const { return cpu_; }
    // The board sets the chip's inputs and hooks through it.
    Aduc842Cpu& Cpu() { return cpu_; }

private:
    void RunTo(SimTime to, UartTx& tx);
    void Transmitted(uint8_t byte, double bitRate);

    Aduc842Cpu cpu_;
    // The board's time of the part's reset, moved on by the spans skipped.
    SimTime origin_{};
    // The transmitter of the call under way, while the model runs.
    UartTx* tx_ = nullptr;
    // SCON as the model left it: Format() is const, reading an SFR is not.
    uint8_t scon_ = 0;
    bool held_ = false;
};

}  // namespace korvel::sim
