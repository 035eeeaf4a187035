// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the programs and the files installed with them lie, in this
// system's layout.
#include <filesystem>

namespace korvel::platform {

// The folder of the running program; empty when the system does not say.
std::filesystem::path ProgramDir();

// The installed user's guide of programs in `programDir`.
std::filesystem::path InstalledGuide(const std::filesystem::path& programDir);

}  // namespace korvel::platform
