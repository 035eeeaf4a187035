// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The COM ports that Windows knows, from the registry: every port in
// HARDWARE\DEVICEMAP\SERIALCOMM, and for those of an FTDI bridge (the
// FTDIBUS driver's devices) the bridge's serial number and product ids.
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::ports::win32 {

struct ComPortName {
    std::string name;          // "COM7"
    std::string friendlyName;  // "USB Serial Port (COM7)"; empty when unknown
    // Of an FTDI bridge: the serial number as D2XX gives it, and vendor << 16 | product.
    std::string ftdiSerial;
    uint32_t id = 0;
};

// Sorted by port number (COM2 before COM10).
std::vector<ComPortName> ListComPorts();

// "COM7" from "COM7", "com7" or "\\.\COM7"; empty when `text` names no COM port.
std::string ComPortOf(const std::string& text);

}  // namespace korvel::ports::win32
