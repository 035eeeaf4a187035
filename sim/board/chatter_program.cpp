// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/chatter_program.h"

#include <algorithm>

namespace korvel::sim {

void ChatterProgram::Reset(const Flash&, SimTime at, UartTx&) {
    startedAt_ = at;
    next_ = 0;
}

void ChatterProgram::Advance(SimTime to, UartTx& tx) {
    const SimTime at = std::max(startedAt_, tx.FreeAt());
    if (at > to) return;
    tx.Send(static_cast<uint8_t>('0' + next_), at);
    next_ = static_cast<uint8_t>((next_ + 1) % 10);
}

std::optional<SimTime> ChatterProgram::NextWake(SimTime txFreeAt) const { return std::max(startedAt_, txFreeAt); }

}  // namespace korvel::sim
