// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a program should send, and how what it sent is held against it: the
// verdict of run --expect and check. The text compared is what the monitor
// would show.
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/options.h"

namespace korvel::cli {

struct Expectation {
    std::string name;  // the file, as the user named it
    MatchMode mode = MatchMode::Exact;
    bool exactEol = false;
    std::string text;                  // line ends made alike unless exactEol
    std::vector<std::regex> patterns;  // regex: one a line of the file
};

// The expected file as the options ask to read it, or one line why not.
Result<Expectation> LoadExpectation(const Options& options);
// The same from text (the file's bytes).
Result<Expectation> MakeExpectation(std::string name, std::string_view text, MatchMode mode, bool exactEol);

// True when `shown` (what the monitor would show) satisfies the expectation.
bool Matches(const Expectation& expected, std::string_view shown);
// "строка 3: ожидалось «Hello», получено «Helo»"; empty when they match.
std::string FirstDifference(const Expectation& expected, std::string_view shown);
// A short unified diff, Russian headers, of the expected and the shown text.
std::string UnifiedDiff(const Expectation& expected, std::string_view shown);

}  // namespace korvel::cli
