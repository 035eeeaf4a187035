// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/posix/doctor_system.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/port_owner.h"

namespace korvel::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// The lines of a colon-separated database (/etc/group, /etc/passwd).
std::vector<std::vector<std::string>> Entries(const fs::path& file) {
    std::vector<std::vector<std::string>> entries;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') entries.push_back(Split(line, ':'));
    return entries;
}

}  // namespace

DoctorUser CurrentUser() {
    DoctorUser user;
    user.uid = ::getuid();
    const passwd* entry = ::getpwuid(user.uid);
    user.name = entry ? entry->pw_name : std::to_string(user.uid);
    user.groups.push_back(::getegid());
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    user.groups.insert(user.groups.end(), groups.begin(), groups.end());
    if (const char* sudo = std::getenv("SUDO_USER")) user.sudoUser = sudo;
    user.overSsh = std::getenv("SSH_CONNECTION") || std::getenv("SSH_TTY");
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value && user.display.empty())
            user.display = std::string(variable) + "=" + value;
    user.canOpen = [](const std::string& node) { return ::access(node.c_str(), R_OK | W_OK) == 0; };
    user.holder = [](const std::string& node) { return platform::PortHolder(node); };
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    user.packaged = !error && self.string().starts_with("/usr/");
    user.shippedRule = user.packaged ? "/usr/lib/udev/rules.d/70-korvel-ft232r.rules"
                                     : KORVEL_SOURCE_DIR "/packaging/udev/70-korvel-ft232r.rules";
    return user;
}

std::vector<FtdiDevice> DoctorSystem::FtdiDevices() const {
    std::vector<FtdiDevice> devices;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(At("/sys/bus/usb/devices"), error)) {
        const fs::path dir = fs::canonical(item.path(), error);
        if (error || ReadText(dir / "idVendor") != "0403") continue;
        FtdiDevice device;
        device.usbPath = item.path().filename().string();
        device.productId = static_cast<uint16_t>(std::strtoul(ReadText(dir / "idProduct").c_str(), nullptr, 16));
        device.product = ReadText(dir / "product");
        // Its interfaces ("1-1.2:1.0") and the ports the driver made under them.
        for (const auto& sub : fs::directory_iterator(dir, error)) {
            const std::string name = sub.path().filename().string();
            if (!sub.is_directory() || name.find(':') == std::string::npos) continue;
            const fs::path driver = fs::read_symlink(sub.path() / "driver", error);
            device.drivers.push_back(error ? "" : driver.filename().string());
            for (const auto& port : fs::directory_iterator(sub.path(), error))
                if (port.path().filename().string().starts_with("tty"))
                    device.ttys.push_back(port.path().filename().string());
        }
        error.clear();
        devices.push_back(std::move(device));
    }
    std::sort(devices.begin(), devices.end(),
              [](const FtdiDevice& a, const FtdiDevice& b) { return a.usbPath < b.usbPath; });
    return devices;
}

bool DoctorSystem::UdevRecord::Has(const std::string& property) const {
    return std::find(properties.begin(), properties.end(), property) != properties.end();
}

bool DoctorSystem::UdevRecord::Tagged(const std::string& tag) const {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

DoctorSystem::UdevRecord DoctorSystem::UdevOf(const std::string& ttyName) const {
    UdevRecord record;
    // udev files a character device under "c" and its major:minor.
    const std::string numbers = ReadText(At("/sys/class/tty") / ttyName / "dev");
    if (numbers.empty()) return record;
    std::ifstream in(At("/run/udev/data") / ("c" + numbers));
    for (std::string line; std::getline(in, line);) {
        record.found = true;
        if (line.starts_with("E:")) record.properties.push_back(line.substr(2));
        // G: tags ever set, Q: tags set by the last event.
        if (line.starts_with("G:") || line.starts_with("Q:")) record.tags.push_back(line.substr(2));
    }
    return record;
}

std::optional<gid_t> DoctorSystem::GroupId(const std::string& name) const {
    for (const auto& entry : Entries(At("/etc/group")))
        if (entry.size() >= 3 && entry[0] == name)
            return static_cast<gid_t>(std::strtoul(entry[2].c_str(), nullptr, 10));
    if (root_ == "/")
        if (const group* g = ::getgrnam(name.c_str())) return g->gr_gid;
    return std::nullopt;
}

std::string DoctorSystem::GroupName(gid_t gid) const {
    for (const auto& entry : Entries(At("/etc/group")))
        if (entry.size() >= 3 && entry[2] == std::to_string(gid)) return entry[0];
    if (root_ == "/")
        if (const group* g = ::getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

bool DoctorSystem::MemberOf(const std::string& user, gid_t gid) const {
    for (const auto& entry : Entries(At("/etc/passwd")))
        if (entry.size() >= 4 && entry[0] == user && entry[3] == std::to_string(gid)) return true;
    for (const auto& entry : Entries(At("/etc/group"))) {
        if (entry.size() < 4 || entry[2] != std::to_string(gid)) continue;
        const auto members = Split(entry[3], ',');
        if (std::find(members.begin(), members.end(), user) != members.end()) return true;
    }
    if (root_ != "/") return false;
    // The system's database may hold more than the files (LDAP, SSSD).
    const passwd* entry = ::getpwnam(user.c_str());
    if (!entry) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(user.c_str(), entry->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        ::getgrouplist(user.c_str(), entry->pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::vector<std::vector<std::string>> DoctorSystem::Running(const std::string& program) const {
    std::vector<std::vector<std::string>> found;
    std::error_code error;
    for (const auto& process : fs::directory_iterator(At("/proc"), error)) {
        if (ReadText(process.path() / "comm") != program) continue;
        std::string line = ReadText(process.path() / "cmdline");
        while (!line.empty() && line.back() == '\0') line.pop_back();
        found.push_back(Split(line, '\0'));
    }
    return found;
}

DpkgPackage DoctorSystem::DpkgQuery(const std::string& name) {
    // `name` is one of the doctor's own constants, never the user's text.
    const std::string command = "dpkg-query -W -f '${db:Status-Status} ${Version}' " + name + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    const std::string installed = "installed ";
    return {out.starts_with(installed) ? out.substr(installed.size()) : std::string()};
}

std::string DoctorSystem::InstalledRule(const std::string& fileName) const {
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        std::error_code error;
        if (fs::exists(At(dir) / fileName, error)) return std::string(dir) + "/" + fileName;
    }
    return {};
}

std::string DoctorSystem::Program(const std::string& name) const {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
        if (dir.empty() || dir[0] != '/') continue;  // a relative folder depends on where the doctor runs
        const std::string file = dir + "/" + name;
        if (::access(At(file).c_str(), X_OK) == 0 && fs::is_regular_file(At(file))) return file;
    }
    return {};
}

int CompareVersions(const std::string& a, const std::string& b) {
    // The upstream part: after an epoch, before the Debian revision.
    const auto upstream = [](std::string v) {
        if (const size_t colon = v.find(':'); colon != std::string::npos) v.erase(0, colon + 1);
        if (const size_t dash = v.rfind('-'); dash != std::string::npos) v.erase(dash);
        return Split(v, '.');
    };
    const auto x = upstream(a), y = upstream(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const unsigned long p = i < x.size() ? std::strtoul(x[i].c_str(), nullptr, 10) : 0;
        const unsigned long q = i < y.size() ? std::strtoul(y[i].c_str(), nullptr, 10) : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

}  // namespace korvel::cli
