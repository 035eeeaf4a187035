// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A faulty firmware for tests: it sends "0123456789" over and over, back to
// back, at the host's speed, from reset on, and ignores what it receives.
// It only sends as the board's clock runs, so in instant mode it produces what
// fits in the time the host waits (a read's time-out, for instance).
#include "sim/board/user_program.h"

namespace korvel::sim {

class ChatterProgram final : public UserProgram {
public:
    void Reset(const Flash& flash, SimTime at, UartTx& tx) override;
    void Receive(const WireByte&, SimTime, UartTx&) override {}
    void Advance(SimTime to, UartTx& tx) override;
    std::optional<SimTime> NextWake(SimTime txFreeAt) const override;
    UartFormat Format(const UartFormat& host) const override { return host; }
    bool Background() const override { return true; }

private:
    SimTime startedAt_{};
    uint8_t next_ = 0;
};

}  // namespace korvel::sim
