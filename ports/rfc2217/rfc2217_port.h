// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One serial port reached over TCP through the telnet com-port control
// option. Every call works on the caller's thread: what the server sent is
// taken from the socket while a call waits, data into the receive queue,
// the server's replies to our settings into counters that the call awaits.
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "device/backend.h"
#include "device/os_error.h"
#include "platform/socket.h"
#include "ports/rfc2217/rfc2217.h"

namespace korvel::ports::rfc2217 {

using device::OsError;
using device::Port;

class Rfc2217Port final : public Port {
public:
    // Connects and negotiates; on failure the system's reason is recorded as
    // the open's error.
    static FT_STATUS Open(const NetworkAddress& address, const std::string& path, std::unique_ptr<Port>& port);
    ~Rfc2217Port() override;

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
    Rfc2217Port(platform::Socket socket, std::string path);

    // Takes what has arrived, waiting up to `milliseconds` for the first
    // bytes; one pass takes a bounded amount, and nothing while the receive
    // queue is full, so that TCP holds a fast server back. False once the
    // connection is gone.
    bool Pump(int milliseconds);
    void Take(uint8_t byte);
    void Negotiate(uint8_t verb, uint8_t option);
    void Subnegotiation();
    // Bytes owed to the server go out before anything else; `owed_` is sent
    // without waiting. False once the connection is gone.
    void Owe(const std::vector<uint8_t>& bytes);
    bool SendOwed();
    // How many of `bytes` went out within `milliseconds` (after what was owed).
    size_t SendRaw(const std::vector<uint8_t>& bytes, int milliseconds);
    // Sends a com-port command and waits for the server's reply to it.
    enum class Reply { Given, Silent, Lost };
    Reply Command(uint8_t command, const std::vector<uint8_t>& value, int waitMs);
    // A setting: once the server has let one go unanswered, the others are
    // not waited for.
    Reply Setting(uint8_t command, const std::vector<uint8_t>& value);
    FT_STATUS ControlLine(uint8_t command);
    void Lose(const platform::SocketError& error);

    platform::Socket socket_;
    std::string path_;
    bool lost_ = false;
    OsError lastError_;  // why the connection went
    std::deque<uint8_t> received_;
    uint32_t readTimeoutMs_ = 500;
    uint32_t writeTimeoutMs_ = 500;

    // Telnet parsing.
    enum class State { Data, Iac, Verb, Sub, SubIac } state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    bool subTooLong_ = false;  // a subnegotiation past any reply's length, dropped
    bool anythingArrived_ = false;
    int comPortAnswer_ = 0;  // 1 the server takes com-port commands, -1 it refused
    // Options declined already: each is answered once, however often offered.
    std::bitset<256> declinedDo_, declinedWill_;
    std::vector<uint8_t> owed_;
    unsigned replies_[256] = {};
    uint32_t reportedBaudRate_ = 0;  // the speed the server said it set
    bool settingsSilent_ = false;
    int purgesAwaited_ = 0;
    // The server said nothing to a DTR or RTS change: its port has no modem
    // lines, and later changes are not waited for.
    bool modemLinesSilent_ = false;
};

}  // namespace korvel::ports::rfc2217
