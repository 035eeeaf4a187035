// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's own words for a Win32 error.
#include <string>

namespace korvel::ports::win32 {

// What FormatMessageW says for a GetLastError() code, UTF-8, without the
// line end and the full stop.
std::string SystemMessage(unsigned long code);

}  // namespace korvel::ports::win32
