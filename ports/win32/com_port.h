// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One COM port (an FTDI bridge's virtual COM port, any USB-UART, a
// motherboard's port) behind the Port interface, through the Win32 serial
// API. The port is opened without sharing, so another program cannot use it
// at the same time, and with DTR and RTS released: on the board DTR is the
// reset line.
#include <memory>
#include <string>

#include "device/backend.h"

namespace korvel::ports::win32 {

class ComPort final : public device::Port {
public:
    // `name` is "COM7"; `identity` is what FT_GetDeviceInfo reports.
    static FT_STATUS Open(const std::string& name, const device::DeviceEntry& identity,
                          std::unique_ptr<device::Port>& port);
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    FT_STATUS Read(uint8_t* buffer, uint32_t count, uint32_t* received) override;
    FT_STATUS Write(const uint8_t* buffer, uint32_t count, uint32_t* written) override;
    FT_STATUS SetBaudRate(uint32_t baudRate) override;
    FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override;
    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override;
    FT_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) override;
    FT_STATUS SetDtr(bool asserted) override;
    FT_STATUS SetRts(bool asserted) override;
    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override;
    FT_STATUS Purge(uint32_t mask) override;
    FT_STATUS GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber, std::string* description) override;
    device::OsError LastError() const override { return lastError_; }

private:
    ComPort(void* handle, std::string name, const device::DeviceEntry& identity);

    // Reads the line's settings, lets `change` alter them and writes them back.
    template <typename Change>
    FT_STATUS ChangeState(Change change, FT_STATUS refused);
    // Records GetLastError() for this port and returns `status` (FT_IO_ERROR
    // for a vanished device).
    FT_STATUS Failed(FT_STATUS status);

    void* handle_;  // HANDLE
    std::string name_;
    device::DeviceEntry identity_;
    device::OsError lastError_;
    // The modem lines as held (released at opening), for every SetCommState.
    bool dtr_ = false;
    bool rts_ = false;
};

}  // namespace korvel::ports::win32
