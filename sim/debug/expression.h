// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The C expressions a student writes after print and set var: names (the
// program's variables, then registers, SFRs and SFR bits by their datasheet
// names), members, indexes, dereferences, &, + - * / % and comparisons.
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/debug/value.h"

namespace korvel::sim::debug {

struct EvaluationState {
    // An unknown name in a function whose locals SDCC overlaid says why, once.
    bool overlayHintGiven = false;
};

Result<Value> EvaluateExpression(Memories& memories, std::string_view text, EvaluationState& state);
// Stores `value` into `target` as C's assignment would; a Russian line when
// the type does not allow it.
Result<Done> AssignValue(Memories& memories, const Value& target, const Value& value);

}  // namespace korvel::sim::debug
