// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a typed integer the way the speed query needs it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::app {

// After any leading blanks: an optional sign, then decimal digits, or
// hexadecimal digits behind $, x, X, 0x or 0X; nothing else, and within the
// signed 32-bit range. Anything else is not an integer.
std::optional<int32_t> ReadInteger(std::string_view text);

}  // namespace korvel::app
