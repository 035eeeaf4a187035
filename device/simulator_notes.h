// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the virtual board has to tell the user, asked without depending on the
// simulator: the simulator's backend installs the answers when it is enabled,
// and a program without it gets the quiet ones.
#include <functional>
#include <memory>
#include <string>

#include "device/sim_controls.h"

namespace korvel::device {

// The virtual board's serial number: the key it is listed and opened by.
inline constexpr char kSimulatorSerial[] = "KVSIM842";

struct SimulatorNotes {
    std::function<std::string()> takeFlashError;
    std::function<bool()> programEmpty;
    std::shared_ptr<SimControls> controls;
};

// Installed by the simulator's backend; empty notes take them away.
void SetSimulatorNotes(SimulatorNotes notes);

// The enabled board's last failure to save its flash file (a Russian log
// line), once; empty when all went well or no simulator is enabled.
std::string TakeSimulatorFlashError();
// Whether a simulator is enabled and its program memory is erased: its chip
// then runs nothing and sends nothing.
bool SimulatorProgramEmpty();

}  // namespace korvel::device
