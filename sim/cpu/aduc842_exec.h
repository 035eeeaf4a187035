// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace korvel::sim {

class Aduc842Cpu;

// Executes instructions until the cycle count reaches untilCycle or an SFR
// write asks the caller to look at the peripherals first.
void runInstructions(Aduc842Cpu& cpu, uint64_t untilCycle);

}  // namespace korvel::sim
