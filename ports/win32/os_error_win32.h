// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GetLastError() codes as the device layer's OsError records, so that the
// cause lines written for Linux's errno fit Windows' failures too.
#include <string>

#include "device/os_error.h"

namespace korvel::ports::win32 {

// A failed CreateFileW of a port: held by another program (access denied,
// sharing violation) is busy, a missing device is gone.
device::OsError OpenError(const std::string& port, unsigned long code);

// A failure of an opened port: a bridge pulled out during the call is a
// hang-up, anything else an input/output error in the system's words.
device::OsError PortError(const std::string& port, unsigned long code);

// Whether a failure of an opened port means that its device is gone.
bool DeviceGone(unsigned long code);

// The system's words for a GetLastError() code, or "ошибка N" when it has none.
std::string SystemMessage(unsigned long code);

}  // namespace korvel::ports::win32
