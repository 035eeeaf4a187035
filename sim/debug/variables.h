// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program's variables as the debugger shows and changes them: by their
// names in the debug information, else a register or an SFR of that name.
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/debug/debugger.h"

namespace korvel::sim::debug {

struct ShownValue {
    std::string text;       // "42", "-3", "{1, 2, 3}", "0x2A" in hex
    std::string register_;  // "R7" when the value lives in registers
    // A local held in registers: outside its live range (which the debug
    // information does not give) the registers may hold something else.
    bool mayBeStale = false;
};

// The value of `name` in the current function's scope; a Russian error line
// for a name that is unknown or cannot be read.
Result<ShownValue> ReadValue(Debugger& debugger, std::string_view name, bool hex);
// Writes an integer (or a float's value) into the variable, register or SFR.
Result<Done> WriteValue(Debugger& debugger, std::string_view name, double value);

}  // namespace korvel::sim::debug
