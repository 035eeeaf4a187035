// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value a function has just returned, where SDCC's calling convention
// leaves it: DPL, DPH, B and A by its size, a bit in the carry.
#include <optional>
#include <string>

#include "sim/debug/debugger.h"

namespace korvel::sim::debug {

// As `print` shows a value of the function's result type; none for a void
// function or a type whose value is not in those registers.
std::optional<std::string> ReturnedValue(Debugger& debugger, const FunctionInfo& function);

}  // namespace korvel::sim::debug
