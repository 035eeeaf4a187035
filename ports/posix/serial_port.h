// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One real serial port (an FTDI bridge, any tty, a pseudo-terminal) behind the
// Port interface, reached through the system's own calls: termios for the
// line, ioctl for the modem lines and the queue count, poll for waiting. No
// event loop is involved, so every call works from any thread.
// The port is held alone: TIOCEXCL keeps other programs from opening it, an
// advisory flock tells serial tools that honour it, and a port that another
// program holds either way is refused as busy.
#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "device/backend.h"

namespace korvel::ports::posix {

using device::DeviceEntry;
using device::OsError;
using device::Port;

class SerialPort final : public Port {
public:
    // Opens `path` exclusively. `identity` is what FT_GetDeviceInfo reports.
    static FT_STATUS Open(const std::string& path, const DeviceEntry& identity, std::unique_ptr<Port>& port);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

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
    OsError LastError() const override { return lastError_; }

private:
    SerialPort(int fd, std::string path, const DeviceEntry& identity);

    // errno, or 0 once the port is held alone and its line is raw.
    int TakeHold();
    void SetLowLatency();
    FT_STATUS SetModemLine(int line, bool asserted);
    // Reads the settings, lets `change` edit them and hands them back.
    template <typename Change>
    FT_STATUS ChangeSettings(Change change);
    FT_STATUS LineStatus();
    // Records why a call failed and returns `status`.
    FT_STATUS Failed(FT_STATUS status, int code);
    FT_STATUS HungUp();

    const int fd_;
    const std::string path_;
    DeviceEntry identity_;
    OsError lastError_;
    // Until the caller sets its own, both time-outs are the system's 500 ms.
    uint32_t readTimeoutMs_ = 500;
    uint32_t writeTimeoutMs_ = 500;
    bool exclusive_ = false;
    std::optional<termios> savedSettings_;  // restored on close
    std::optional<int> savedSerialFlags_;   // restored on close
};

}  // namespace korvel::ports::posix
