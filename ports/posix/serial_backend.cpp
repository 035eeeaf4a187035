// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/posix/serial_backend.h"

#include <algorithm>
#include <system_error>

#include "ports/posix/serial_port.h"
#include "ports/posix/usb_sysfs.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;

namespace korvel::ports::posix {

using device::FtdiDeviceType;
using device::kFtdiVendor;

namespace {

DeviceEntry EntryOf(const UsbTty& tty, const fs::path& devRoot) {
    DeviceEntry entry;
    entry.type = tty.vendorId == kFtdiVendor ? FtdiDeviceType(tty.productId) : FT_DEVICE_UNKNOWN;
    entry.id = uint32_t{tty.vendorId} << 16 | tty.productId;
    // Narrow texts are Windows-1251 inside; sysfs gives UTF-8. A clone without
    // a serial number is known by its place on the buses, which stays the
    // same while it stays in the same socket.
    entry.serialNumber = tty.serialNumber.empty() ? "USB-" + tty.usbPath : text::Utf8ToCp1251(tty.serialNumber);
    entry.description = text::Utf8ToCp1251(tty.product);
    // A bridge with several UARTs names each channel with a letter, as the
    // vendor's library does: serial "FT1234A", description "Dual RS232-HS A".
    if (tty.interfaceCount > 1 && tty.interfaceNumber >= 0 && tty.interfaceNumber < 26) {
        const char letter = static_cast<char>('A' + tty.interfaceNumber);
        entry.serialNumber += letter;
        entry.description += ' ';
        entry.description += letter;
    }
    entry.path = (devRoot / tty.ttyName).string();
    return entry;
}

// The device node's own name, not an alias (/dev/serial/by-id/..., a
// symbolic link): the one under which other programs hold it.
std::string Resolved(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

SerialBackend::SerialBackend(fs::path sysfsRoot, fs::path devRoot)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

FT_STATUS SerialBackend::List(std::vector<DeviceEntry>& out) {
    out.clear();
    for (const UsbTty& tty : ListUsbTtys(sysfsRoot_)) {
        if (tty.vendorId == kFtdiVendor) out.push_back(EntryOf(tty, devRoot_));
    }
    std::sort(out.begin(), out.end(), [](const DeviceEntry& a, const DeviceEntry& b) {
        return a.serialNumber != b.serialNumber ? a.serialNumber < b.serialNumber : a.path < b.path;
    });
    return FT_OK;
}

FT_STATUS SerialBackend::Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) {
    if (!byPath) {
        std::vector<DeviceEntry> entries;
        List(entries);
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const DeviceEntry& e) { return !key.empty() && e.serialNumber == key; });
        if (it == entries.end()) return FT_DEVICE_NOT_FOUND;
        return SerialPort::Open(Resolved(it->path), *it, port);
    }

    std::error_code error;
    const fs::path canonical = fs::canonical(key, error);
    const std::string path = error ? key : canonical.string();

    DeviceEntry identity;
    identity.type = FT_DEVICE_UNKNOWN;
    identity.serialNumber = key;
    identity.description = key;
    identity.path = path;
    if (!error && canonical.parent_path() == devRoot_) {
        if (const auto tty = ReadUsbTty(sysfsRoot_, canonical.filename().string())) identity = EntryOf(*tty, devRoot_);
    }
    return SerialPort::Open(path, identity, port);
}

std::shared_ptr<Backend> MakeSerialBackend() { return std::make_shared<SerialBackend>(); }

}  // namespace korvel::ports::posix
