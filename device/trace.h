// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A record of what went over the wire, for a bug report: every byte sent and
// received, every line change (DTR, RTS, speed, purge), with milliseconds
// since the trace began, as hex and printable text. Asked for with
// KORVEL_TRACE=FILE in the environment or by a program (korvel-cli --trace).
#include <memory>
#include <string>

#include "device/backend.h"

namespace korvel::device {

// Traces every port opened from now on into `path` (appended to). False when
// the file cannot be opened; tracing is then off. An empty path turns it off.
bool TraceTo(const std::string& path);

// Wraps a newly opened port when tracing is on (KORVEL_TRACE is read once,
// at the first port opened); otherwise hands it back as it is.
std::unique_ptr<Port> Traced(std::unique_ptr<Port> port, const std::string& key);

}  // namespace korvel::device
