// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What tells a local serial port apart from another that later takes its
// path: its device number and, on USB, the bridge's serial number.
// Each system reads it in its own way.
#include <cstdint>
#include <string>

namespace korvel::ports {

struct PortIdentity {
    bool known = false;           // the path led to a device node
    uint64_t device = 0;          // the system's number for the device (major and minor)
    bool pseudoTerminal = false;  // its number goes to the next program that asks for one
    std::string usbSerial;        // empty when not on USB or without a serial number
};

// The identity of the device that `path` (a symbolic link too) leads to now.
PortIdentity IdentifyPort(const std::string& path);

// Whether `path` leads to the device first seen as `first` again. Never for a
// pseudo-terminal, which cannot come back: a new one with the same number is
// another program's.
bool SamePort(const PortIdentity& first, const std::string& path);

}  // namespace korvel::ports
