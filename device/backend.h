// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What stands behind the D2XX-shaped calls: backends that list devices and
// open ports. Installed at run time; the first backend that knows a serial
// number (or path) opens it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/d2xx.h"
#include "device/os_error.h"

namespace korvel::device {

// Opening by this path prefix reaches a port behind a network server (RFC 2217).
inline constexpr char kRfc2217Scheme[] = "rfc2217://";

// FTDI's USB vendor id, the high half of a bridge's D2XX identifier.
inline constexpr uint16_t kFtdiVendor = 0x0403;

// The D2XX device type of an FTDI product id, as FT_GetDeviceInfoDetail gives it.
constexpr uint32_t FtdiDeviceType(uint16_t productId) {
    switch (productId) {
        case 0x6001: return FT_DEVICE_232R;
        case 0x6010: return FT_DEVICE_2232H;
        case 0x6011: return FT_DEVICE_4232H;
        case 0x6014: return FT_DEVICE_232H;
        case 0x6015: return FT_DEVICE_X_SERIES;
        default: return FT_DEVICE_UNKNOWN;
    }
}

// One opened device of any backend. Every call returns a D2XX status.
class Port {
public:
    virtual ~Port() = default;
    // Waits until `count` bytes have arrived or the read time-out has passed;
    // *received tells how many came.
    virtual FT_STATUS Read(uint8_t* buffer, uint32_t count, uint32_t* received) = 0;
    virtual FT_STATUS Write(const uint8_t* buffer, uint32_t count, uint32_t* written) = 0;
    virtual FT_STATUS SetBaudRate(uint32_t baudRate) = 0;
    virtual FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) = 0;
    virtual FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) = 0;
    // Milliseconds; 0 means do not wait: a read returns what has already
    // arrived, a write hands over what the system takes at once.
    virtual FT_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) = 0;
    virtual FT_STATUS SetDtr(bool asserted) = 0;
    virtual FT_STATUS SetRts(bool asserted) = 0;
    virtual FT_STATUS GetQueueStatus(uint32_t* rxBytes) = 0;
    virtual FT_STATUS Purge(uint32_t mask) = 0;
    virtual FT_STATUS GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber,
                                    std::string* description) = 0;
    // What the system said at this port's last failure; empty where there is
    // no system below (a simulated or scripted device).
    virtual OsError LastError() const { return {}; }
    // What the user should know about how the port was set up at opening (a
    // setting its driver would not take), in Russian; empty when nothing.
    virtual std::string SetupRemark() const { return {}; }
};

struct DeviceEntry {
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t id = 0;  // vendor id << 16 | product id
    uint32_t locId = 0;
    std::string serialNumber;
    std::string description;
    std::string path;  // where the device lives, for the user (e.g. /dev/ttyUSB0)
    // What FT_GetDeviceInfoDetail reports for this entry; anything but FT_OK
    // stands for a listed device whose details cannot be read (it went away).
    FT_STATUS detailStatus = FT_OK;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual FT_STATUS List(std::vector<DeviceEntry>& out) = 0;
    // FT_DEVICE_NOT_FOUND when this backend has no such device.
    virtual FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) = 0;
    // Why this backend reaches no device (a library it needs is missing or
    // unusable), in Russian; empty when it works.
    virtual std::string Notice() const { return {}; }
};

}  // namespace korvel::device
