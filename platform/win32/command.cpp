// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/command.h"

#include <cstdlib>
#include <sstream>

#include "platform/path.h"
#include "platform/win32/wide.h"

namespace korvel::platform {

bool OnPath(std::string_view program) {
    const wchar_t* path = _wgetenv(L"PATH");
    if (!path) return false;
    std::wstringstream folders(path);
    std::wstring folder;
    while (std::getline(folders, folder, L';')) {
        std::error_code error;
        if (!folder.empty() &&
            std::filesystem::is_regular_file(std::filesystem::path(folder) / (std::string(program) + ".exe"), error))
            return true;
    }
    return false;
}

std::string QuotedPath(const std::filesystem::path& path) { return "\"" + PathToUtf8(path) + "\""; }

int RunIn(const std::filesystem::path& folder, const std::string& arguments, const std::filesystem::path& messages) {
    // cmd /c takes the whole line in quotes; wide, so that any folder's name gets through.
    const std::string line =
        "\"cd /d " + QuotedPath(folder) + " && " + arguments + " >" + QuotedPath(messages) + " 2>&1\"";
    return _wsystem(Wide(line).c_str());
}

}  // namespace korvel::platform
