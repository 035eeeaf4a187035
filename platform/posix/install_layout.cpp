// SPDX-License-Identifier: GPL-3.0-or-later
// Linux's layout: programs in <prefix>/bin, their shared files in
// <prefix>/share/korvel.
#include <system_error>

#include "platform/install_layout.h"

namespace korvel::platform {

std::filesystem::path ProgramDir() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::filesystem::path() : self.parent_path();
}

std::filesystem::path InstalledGuide(const std::filesystem::path& programDir) {
    return programDir / ".." / "share" / "korvel" / "guide" / "index.html";
}

}  // namespace korvel::platform
