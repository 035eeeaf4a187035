// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the board that the command line names.
#include <memory>
#include <string>

#include "cli/console_host.h"
#include "cli/options.h"
#include "device/Ftdevice.h"
#include "device/simulator_notes.h"

namespace korvel::cli {

// Deleting the device closes it.
using DevicePtr = std::unique_ptr<FT_Device>;

// How the board is called in progress lines, tables and JSON events: its
// serial number or its port.
std::string BoardName(const Target& target);

// The virtual board's pins and inputs as the command line sets them; its
// notes, and with --simulator-ports its port changes, go to the log.
void WireSimulator(const Target& target, device::SimControls& controls, ConsoleLog& log);

// Opens and configures the target at `baudRate` (8N1, no flow control, 500 ms
// time-outs, as the window connects); logs "Подключено: ..." or the failure.
// *unusableArgument tells a failure that lies in the command line itself (a
// virtual board's flash file that cannot be used) from one of the device.
DevicePtr OpenTarget(const Target& target, int32_t baudRate, ConsoleLog& log, bool* unusableArgument = nullptr);
// Opens a target that OpenTarget opened before and that went away, the same
// way; logs "Переподключено: ..." when it opens, nothing when it does not.
DevicePtr ReopenTarget(const Target& target, int32_t baudRate, ConsoleLog& log);

}  // namespace korvel::cli
