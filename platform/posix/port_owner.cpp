// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_owner.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvel::platform {

std::string PortHolder(const std::string& path) {
    std::error_code failed;
    const fs::path device = fs::canonical(path, failed);
    if (failed) return {};
    const std::string self = std::to_string(::getpid());
    for (const auto& process : fs::directory_iterator("/proc", failed)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        std::error_code unreadable;  // another user's process keeps its descriptors to itself
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            if (fs::read_symlink(fd.path(), gone) != device) continue;
            std::string name;
            std::getline(std::ifstream(process.path() / "comm"), name);
            return (name.empty() ? "?" : name) + " (PID " + pid + ")";
        }
    }
    return {};
}

std::string PortGroup(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    // Root's group gives no access worth joining; the serial ports' group does.
    if (info.st_gid == 0) return "dialout";
    const group* entry = ::getgrgid(info.st_gid);
    return entry ? entry->gr_name : std::to_string(info.st_gid);
}

}  // namespace korvel::platform
