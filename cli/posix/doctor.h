// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `korvel-cli doctor`: the first-day checklist of a real board on Linux, each
// finding with what to do about it, in Russian.
#include <string>
#include <vector>

#include "cli/posix/doctor_system.h"

namespace korvel::cli {

struct Finding {
    enum class Kind { Ok, Problem, Note } kind;
    std::string section;  // the heading it is printed under
    std::string text;
    std::string todo;  // for a problem: what to do
};

// Every check, in the order printed.
std::vector<Finding> Diagnose(const DoctorSystem& system, const DoctorUser& user);

}  // namespace korvel::cli
