// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Findings from inside the chip after a program ran on the processor model:
// why a program sent nothing or garble, one Russian line each, in plain
// figures and datasheet names a teacher can search for ("TI", "T3CON",
// "19200"). Every command that runs a program on the virtual board (run,
// check, monitor, debug) asks here, so that they all say the same.
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::sim {

class Aduc842Cpu;
namespace debug {
class DebugInfo;
}

struct DiagnosisInput {
    uint32_t hostBaud = 9600;                // the host line's speed, which the firmware should send at
    uint64_t bytesReceived = 0;              // what reached the host during the run
    const debug::DebugInfo* info = nullptr;  // source lines, when the .cdb is there
    // Where the program spends its time says nothing when a debugger chose
    // where it stopped.
    bool whereStuck = true;
};

// Every line starts with kFindingPrefix.
inline constexpr char kFindingPrefix[] = "Диагноз: ";

// The findings, in a fixed order; empty when nothing looks wrong.
std::vector<std::string> Diagnose(Aduc842Cpu& cpu, const DiagnosisInput& input);

}  // namespace korvel::sim
