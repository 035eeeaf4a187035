// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A value as gdb prints it: "{x = 1, y = -6}", "{{0, 1, 2}, {10, 11, 12}}",
// "\"hi\\000\\000\"", "(struct point *) iram:0x0031 <pt>"; print's formats
// x (hex), d (signed), u (unsigned), t (binary), o (octal) and c (character).
#include <string>

#include "sim/debug/value.h"

namespace korvel::sim::debug {

// `format`: 0 for the value's own form, else one of "xdutoc".
std::string FormatValue(Memories& memories, const Value& value, char format);

}  // namespace korvel::sim::debug
