// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's only way to an FTDI bridge: one opened device, its identity,
// the enumeration of attached devices and the names of the status words.
#include <cstdint>
#include <list>
#include <string>

#include "device/os_error.h"

using FTDEV_STATUS = uint32_t;
constexpr FTDEV_STATUS FTDEV_OK = 0;
// A read that delivered no byte within the read time-out.
constexpr FTDEV_STATUS FTDEV_ERROR_TIMEOUT = 0x80000000u;

// True for the status that a hang-up or an I/O error of the port gives
// (FT_IO_ERROR): the device has gone away, as an unplugged bridge does.
constexpr bool FT_IsDeviceGone(FTDEV_STATUS status) { return status == 4; }

struct FT_DeviceInfo {
    uint16_t ProductId = 0;
    uint16_t VendorId = 0;
    uint32_t DeviceType = 0;
    std::string SerialNumber;  // narrow (Windows-1251) bytes as the device gives them
    std::string Description;
};

using FT_DeviceList = std::list<FT_DeviceInfo>;

// What the system said when a port failed (errno and its text, the port,
// the program holding it); empty for devices without a system below.
using FT_OsError = korvel::device::OsError;

// The Russian line (UTF-8) that follows a failure's status line: why, and
// what to do. Empty when the system said nothing.
std::string FT_CauseLine(const FT_OsError& error);

// Empties `list` and fills it with the attached devices in index order; on a
// failed enumeration the list is left as it was and the status is returned.
FTDEV_STATUS EnumerateDevices(FT_DeviceList& list);

// Constant name of any status word; never null.
const char* FT_StatusName(FTDEV_STATUS status);

// "<what> (status=%d): %s.": how a log line reports a status, the number
// signed (FTDEV_ERROR_TIMEOUT reads -2147483648) and then its name.
std::string FT_StatusLine(const char* what, FTDEV_STATUS status);

class FT_Device {
public:
    // Opens the device with this serial number. On failure returns null and
    // writes the status to *status when given; on success leaves it untouched.
    static FT_Device* Create(const char* serialNumber, FTDEV_STATUS* status);
    // Opens any serial device by its path (a tty, a pseudo-terminal); the path
    // stands in the serial number. Used by the command line and the tests.
    static FT_Device* CreateForPath(const char* path, FTDEV_STATUS* status);

    ~FT_Device();
    FT_Device(const FT_Device&) = delete;
    FT_Device& operator=(const FT_Device&) = delete;

    FTDEV_STATUS Open();
    void Close();
    void UpdateInfo();
    const FT_DeviceInfo& GetInfo() const { return Info; }
    // The system's error at this device's last failed call.
    FT_OsError LastOsError() const;
    // What the user should know about how the port was set up when it was
    // opened (a setting the driver would not take); empty when nothing.
    std::string SetupRemark() const;
    // The system's error at this thread's last failed Create or CreateForPath.
    static FT_OsError LastOpenError();

    FTDEV_STATUS SetBaudRate(uint32_t baudRate);
    FTDEV_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity);
    FTDEV_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff);
    FTDEV_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout);
    FTDEV_STATUS Read(void* buffer, uint32_t count, uint32_t* delivered);
    FTDEV_STATUS ReadExact(void* buffer, uint32_t count, uint32_t* received);
    FTDEV_STATUS Write(const void* buffer, uint32_t count, uint32_t* written);
    FTDEV_STATUS SetDtr(int flag);
    FTDEV_STATUS SetRts(int flag);
    // Bytes waiting in the receive queue, or -1 on failure.
    int32_t GetQueueStatus(FTDEV_STATUS* status);
    // Empties the receive queue (bytes that arrived before now are dropped).
    FTDEV_STATUS PurgeReceive();

private:
    FT_Device() = default;
    static FT_Device* CreateWith(const char* key, uint32_t openFlags, FTDEV_STATUS* status);

    void* Handle = nullptr;
    FT_DeviceInfo Info;
    uint32_t OpenFlags = 1;
};
