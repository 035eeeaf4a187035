// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program's variables as the debugger shows and changes them: C
// expressions over the names in the debug information, else registers,
// SFRs and SFR bits by their datasheet names.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sim/debug/debugger.h"
#include "sim/debug/expression.h"

namespace korvel::sim::debug {

struct ShownValue {
    std::string text;       // "42", "{x = 1, y = -6}", "0x2a" in hex
    std::string register_;  // "R7" when the value lives in registers
    // A local held in registers: outside its live range (which the debug
    // information does not give) the registers may hold something else.
    bool mayBeStale = false;
    // Lines to show after the value: the XRAM is off, say.
    std::vector<std::string> notes;
};

// print's formats: 0 for the value's own form, else one of "xdutoc".
bool IsPrintFormat(char format);

// One session's prints and assignments (the console's, the panel's): what
// is to be said once is said once.
class Inspector {
public:
    // print EXPRESSION; a Russian error line for what cannot be evaluated.
    Result<ShownValue> Print(Debugger& debugger, std::string_view expression, char format = 0);
    // set var LVALUE = EXPRESSION; the notes to show (none, usually).
    Result<std::vector<std::string>> Assign(Debugger& debugger, std::string_view assignment);

private:
    EvaluationState state_;
};

// The value of `name` in the current function's scope; a Russian error line
// for a name that is unknown or cannot be read.
Result<ShownValue> ReadValue(Debugger& debugger, std::string_view name, bool hex);
// Writes an integer (or a float's value) into the variable, register or SFR.
Result<Done> WriteValue(Debugger& debugger, std::string_view name, double value);

}  // namespace korvel::sim::debug
