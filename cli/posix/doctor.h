// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `korvel-cli doctor`: the first-day checklist of a real board on Linux, each
// finding with what to do about it, in Russian.
#include <string>
#include <vector>

#include "cli/doctor_report.h"
#include "cli/posix/doctor_system.h"

namespace korvel::cli {

// Every check, in the order printed.
std::vector<Finding> Diagnose(const DoctorSystem& system, const DoctorUser& user);

}  // namespace korvel::cli
