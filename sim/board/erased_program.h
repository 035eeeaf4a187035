// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an erased chip runs: its program memory is all 0xFF, which the core
// executes as MOV R7,A over and over. The UART is never set up: the board
// stays silent and takes no notice of what it is sent, as a real one does.
#include "sim/board/user_program.h"

namespace korvel::sim {

class ErasedProgram final : public UserProgram {
public:
    void Reset(const Flash&, SimTime, UartTx&) override {}
    void Receive(const WireByte&, SimTime, UartTx&) override {}
    UartFormat Format(const UartFormat& host) const override { return host; }
};

}  // namespace korvel::sim
