// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the board that the command line names.
#include <memory>
#include <string>

#include "cli/console_host.h"
#include "cli/options.h"
#include "device/Ftdevice.h"
#include "sim/backend/sim_controls.h"

namespace korvel::cli {

// Deleting the device closes it.
using DevicePtr = std::unique_ptr<FT_Device>;

// How the board is called in progress lines, tables and JSON events: its
// serial number or its port.
std::string BoardName(const Target& target);

// The pins and inputs the command line sets on the virtual board, and what
// the board says back (its notes; with --simulator-ports each port change).
void WireSimulator(const Target& target, sim::SimControls& controls, ConsoleLog& log);

// Opens and configures the target at `baudRate` (8N1, no flow control, 500 ms
// time-outs, as the window connects); logs "Подключено: ..." or the failure.
// *unusableArgument tells a failure that lies in the command line itself (a
// virtual board's flash file that cannot be used) from one of the device.
// *simulator gets the virtual board's controls when the target is one: the
// command keeps them to the end of its run.
DevicePtr OpenTarget(const Target& target, int32_t baudRate, ConsoleLog& log, bool* unusableArgument = nullptr,
                     std::shared_ptr<sim::SimControls>* simulator = nullptr);
// Opens a target that OpenTarget opened before and that went away, the same
// way; logs "Переподключено: ..." when it opens, nothing when it does not.
DevicePtr ReopenTarget(const Target& target, int32_t baudRate, ConsoleLog& log);

}  // namespace korvel::cli
