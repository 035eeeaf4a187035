// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who owns or holds a port's device node, for the lines that tell the user
// why a port cannot be opened.
#include <string>

namespace korvel::platform {

// "name (PID n)" of another process that has `path` open; empty when none
// can be seen.
std::string PortHolder(const std::string& path);

// The group whose members may open `path`; empty where the system has no such
// thing or it cannot be read.
std::string PortGroup(const std::string& path);

}  // namespace korvel::platform
