// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/com_backend.h"

#include <algorithm>

#include "ports/win32/com_port.h"
#include "ports/win32/com_port_list.h"

namespace korvel::ports::win32 {
namespace {

device::DeviceEntry EntryOf(const ComPortName& port) {
    device::DeviceEntry entry;
    entry.type = device::FtdiDeviceType(port.id & 0xFFFF);
    entry.id = port.id;
    entry.serialNumber = port.ftdiSerial;
    entry.description = port.friendlyName.empty() ? "USB Serial Port (" + port.name + ")" : port.friendlyName;
    entry.path = port.name;
    return entry;
}

// What a port opened by name reports: a bridge's identity when it is one.
device::DeviceEntry IdentityOf(const std::string& name) {
    for (const auto& port : ListComPorts())
        if (port.name == name && !port.ftdiSerial.empty()) return EntryOf(port);
    device::DeviceEntry entry;
    entry.type = FT_DEVICE_UNKNOWN;
    entry.serialNumber = name;
    entry.description = name;
    entry.path = name;
    return entry;
}

}  // namespace

ComBackend::ComBackend(std::shared_ptr<device::Backend> d2xx) : d2xx_(std::move(d2xx)) {}

FT_STATUS ComBackend::List(std::vector<device::DeviceEntry>& out) {
    out.clear();
    std::vector<device::DeviceEntry> seen;
    if (d2xx_) d2xx_->List(seen);
    for (const auto& port : ListComPorts()) {
        if (port.ftdiSerial.empty()) continue;  // other ports are reached by name
        const bool listed = std::any_of(seen.begin(), seen.end(), [&](const device::DeviceEntry& entry) {
            return entry.serialNumber == port.ftdiSerial || entry.path == port.name;
        });
        if (!listed) out.push_back(EntryOf(port));
    }
    return FT_OK;
}

FT_STATUS ComBackend::Open(const std::string& key, bool byPath, std::unique_ptr<device::Port>& port) {
    if (byPath) {
        const std::string name = ComPortOf(key);
        if (name.empty()) return FT_DEVICE_NOT_FOUND;
        return ComPort::Open(name, IdentityOf(name), port);
    }
    for (const auto& listed : ListComPorts())
        if (!key.empty() && listed.ftdiSerial == key) return ComPort::Open(listed.name, EntryOf(listed), port);
    return FT_DEVICE_NOT_FOUND;
}

std::shared_ptr<ComBackend> MakeComBackend(std::shared_ptr<device::Backend> d2xx) {
    return std::make_shared<ComBackend>(std::move(d2xx));
}

}  // namespace korvel::ports::win32
