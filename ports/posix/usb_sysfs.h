// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What Linux's sysfs tells about the USB device behind a tty: the USB
// descriptor strings as the bridge reports them (UTF-8) (udev's copies are mangled,
// spaces become underscores), its ids and which interface the tty belongs to.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::ports::posix {

struct UsbTty {
    std::string ttyName;  // e.g. ttyUSB0; the device node is /dev/<ttyName>
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string usbPath;       // where it sits on the buses, e.g. 1-1.2 (sysfs's name)
    std::string serialNumber;  // empty when the device has none
    std::string product;
    int interfaceNumber = 0;
    int interfaceCount = 1;  // a dual or quad bridge has one tty per interface
};

// The USB identity of one tty, or nothing when it does not sit on USB.
// `sysfsRoot` is normally /sys.
std::optional<UsbTty> ReadUsbTty(const std::filesystem::path& sysfsRoot, const std::string& ttyName);

// Every tty that sits on a USB device, sorted by name.
std::vector<UsbTty> ListUsbTtys(const std::filesystem::path& sysfsRoot);

}  // namespace korvel::ports::posix
