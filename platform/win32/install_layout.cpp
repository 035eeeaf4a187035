// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' layout, of the installer and the zip alike: everything in the
// programs' own folder.
#include <windows.h>

#include <string>

#include "platform/install_layout.h"

namespace korvel::platform {

std::filesystem::path ProgramDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path InstalledGuide(const std::filesystem::path& programDir) {
    return programDir / "guide" / "index.html";
}

}  // namespace korvel::platform
