// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/command.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "platform/path.h"

namespace korvel::platform {

bool OnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_regular_file(PathFromUtf8(folder) / std::string(program), error))
            return true;
    }
    return false;
}

std::string QuotedPath(const std::filesystem::path& path) {
    // Single quotes take everything literally but a single quote itself.
    std::string out = "'";
    for (const char c : PathToUtf8(path)) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int RunIn(const std::filesystem::path& folder, const std::string& arguments, const std::filesystem::path& messages) {
    const std::string line = "cd " + QuotedPath(folder) + " && " + arguments + " >" + QuotedPath(messages) + " 2>&1";
    const int status = std::system(line.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace korvel::platform
