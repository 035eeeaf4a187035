// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the doctor reads about the machine, all of it under one root folder
// (normally "/"), so that a test can lay out a machine of its own: sysfs,
// /etc/group and /etc/passwd, udev's database in /run/udev/data, /proc and
// the udev rule folders. Installed packages and who runs the doctor come apart.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::cli {

// Who runs the doctor and how.
struct DoctorUser {
    uid_t uid = 0;
    std::string name;
    std::vector<gid_t> groups;  // the process's groups, fixed at login
    std::string sudoUser;       // SUDO_USER, when run under sudo
    bool overSsh = false;       // SSH_CONNECTION or SSH_TTY set
    std::string display;        // "WAYLAND_DISPLAY=wayland-0" or "DISPLAY=:0"; empty without one
    // Whether the user may open a device node for reading and writing.
    std::function<bool(const std::string& node)> canOpen;
    // "name (PID n)" of a program that holds the node, or empty.
    std::function<std::string(const std::string& node)> holder;
    // The udev rule's file as this copy of Korvel ships it, and whether that
    // is the Debian package's (installed under /usr).
    std::string shippedRule;
    bool packaged = false;
};

// The user running this process.
DoctorUser CurrentUser();

// An FTDI USB device (not an interface) as sysfs shows it.
struct FtdiDevice {
    std::string usbPath;  // e.g. 1-1.2
    uint16_t productId = 0;
    std::string product;
    std::vector<std::string> ttys;     // ttyUSB0 ... of its interfaces
    std::vector<std::string> drivers;  // the driver bound to each interface ("" when none)
};

struct DpkgPackage {
    std::string version;  // empty when not installed
};

class DoctorSystem {
public:
    // Installed packages come from dpkg-query, dpkg's own interface to its
    // database; a test hands in its own.
    using PackageQuery = std::function<DpkgPackage(const std::string& name)>;
    explicit DoctorSystem(std::filesystem::path root = "/", PackageQuery packages = DpkgQuery)
        : root_(std::move(root)), packages_(std::move(packages)) {}
    static DpkgPackage DpkgQuery(const std::string& name);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path At(const std::string& absolute) const { return root_ / absolute.substr(1); }

    std::vector<FtdiDevice> FtdiDevices() const;
    // udev's record of a character device: its properties ("E:KEY=VALUE") and tags.
    struct UdevRecord {
        bool found = false;
        std::vector<std::string> properties;
        std::vector<std::string> tags;
        bool Has(const std::string& property) const;
        bool Tagged(const std::string& tag) const;
    };
    UdevRecord UdevOf(const std::string& ttyName) const;

    // Groups from /etc/group (and, for the real machine, the system's database).
    std::optional<gid_t> GroupId(const std::string& name) const;
    std::string GroupName(gid_t gid) const;
    bool MemberOf(const std::string& user, gid_t gid) const;

    // The command lines of running programs of that name (arguments apart).
    std::vector<std::vector<std::string>> Running(const std::string& program) const;
    DpkgPackage Package(const std::string& name) const { return packages_(name); }
    // Where a program of that name is on PATH (as the machine sees it), or empty.
    std::string Program(const std::string& name) const;
    // The installed copy of the udev rule, or empty.
    std::string InstalledRule(const std::string& fileName) const;

private:
    std::filesystem::path root_;
    PackageQuery packages_;
};

// "1.20.4-1" against "1.20": -1, 0 or 1 as Debian orders the upstream parts.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace korvel::cli
