// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvel-cli's work once its arguments are UTF-8 text, on every system.
#include <string>
#include <vector>

namespace korvel::cli {

// The arguments after the program's name; the exit status.
int Run(const std::vector<std::string>& args);

}  // namespace korvel::cli
