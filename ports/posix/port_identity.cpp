// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/port_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <system_error>

#include "ports/posix/usb_sysfs.h"

namespace korvel::ports {
namespace {

// Linux gives the slaves of the multiplexed pseudo-terminals these majors.
constexpr unsigned kFirstPtyMajor = 136, kLastPtyMajor = 143;

}  // namespace

PortIdentity IdentifyPort(const std::string& path) {
    PortIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return identity;
    identity.known = true;
    identity.device = info.st_rdev;
    std::error_code failed;
    const std::filesystem::path node = std::filesystem::canonical(path, failed);
    identity.pseudoTerminal = (major(info.st_rdev) >= kFirstPtyMajor && major(info.st_rdev) <= kLastPtyMajor) ||
                              (!failed && node.parent_path() == "/dev/pts");
    if (!failed)
        if (const auto usb = posix::ReadUsbTty("/sys", node.filename().string()))
            identity.usbSerial = usb->serialNumber;
    return identity;
}

bool SamePort(const PortIdentity& first, const std::string& path) {
    if (!first.known || first.pseudoTerminal) return false;
    const PortIdentity now = IdentifyPort(path);
    if (!now.known || now.pseudoTerminal) return false;
    // A bridge is known by its serial number; a port without one by its number.
    if (!first.usbSerial.empty()) return now.usbSerial == first.usbSerial;
    return now.device == first.device && now.usbSerial.empty();
}

}  // namespace korvel::ports
