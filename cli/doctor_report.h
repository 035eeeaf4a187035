// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `korvel-cli doctor` found, and how it says so on either system: a
// checklist in Russian, or one JSON object per finding.
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace korvel::cli {

struct Finding {
    // A problem fails the check; a note (no board attached, no compiler) is said, not failed.
    enum class Kind { Ok, Problem, Note } kind;
    std::string section;  // the heading it is printed under
    std::string text;
    std::string todo;  // what to do: always for a problem, sometimes for a note
};

// Collects findings under the current section.
class Report {
public:
    explicit Report(std::vector<Finding>& out) : out_(out) {}
    void Section(std::string name) { section_ = std::move(name); }
    void Ok(std::string text) { out_.push_back({Finding::Kind::Ok, section_, std::move(text), {}}); }
    void Problem(std::string text, std::string todo) {
        out_.push_back({Finding::Kind::Problem, section_, std::move(text), std::move(todo)});
    }
    void Note(std::string text, std::string todo = {}) {
        out_.push_back({Finding::Kind::Note, section_, std::move(text), std::move(todo)});
    }

private:
    std::string section_;
    std::vector<Finding>& out_;
};

// Prints the findings as `options` asks (`reminder` closes the checklist) and
// gives the exit code: 0 unless a problem was found.
int PrintFindings(const std::vector<Finding>& findings, const Options& options, std::string_view reminder);

}  // namespace korvel::cli
