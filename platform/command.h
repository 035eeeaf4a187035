// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Another program run through the system's shell, for a tool the user
// installed (SDCC): found on the PATH, run in a folder, its messages caught.
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::platform {

// True when an executable of that name ("sdcc", "sdcc.exe" on Windows) is
// in a folder of the PATH.
bool OnPath(std::string_view program);

// Runs `arguments` (the program's name first, each path already quoted with
// QuotedPath) in `folder`, its standard output and errors going to
// `messages`; the exit status, -1 when it could not be started.
int RunIn(const std::filesystem::path& folder, const std::string& arguments, const std::filesystem::path& messages);

// A path as one argument of the shell's command line.
std::string QuotedPath(const std::filesystem::path& path);

}  // namespace korvel::platform
