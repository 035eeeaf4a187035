// SPDX-License-Identifier: GPL-3.0-or-later
// The network port against a small com-port server of the test's own on
// 127.0.0.1: what goes over the wire, what comes back, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/Ftdevice.h"
#include "device/cause_table.h"
#include "device/registry.h"
#include "ports/rfc2217/rfc2217.h"
#include "tests/support/latin_words.h"
#include "tests/support/sockets.h"
#include "tests/support/system.h"

namespace {

using namespace korvel::test_support;
using Bytes = std::vector<uint8_t>;
constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253, DONT = 254;

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Accepts one client, offers the com-port option and an echo it should
// decline, answers every com-port command except DTR and RTS changes (as
// ser2net does in front of a port without modem lines), keeps what came.
class ComPortServer {
public:
    ComPortServer() {
        const LoopbackSocket bound = BindLoopback(1);
        listener_ = bound.fd;
        url_ = "rfc2217://127.0.0.1:" + std::to_string(bound.port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ComPortServer() {
        Drop(false);
        if (thread_.joinable()) thread_.join();
        CloseSocketFd(listener_);
    }

    const std::string& url() const { return url_; }
    // What came, once `last` is among it (or after a generous wait).
    Bytes ReceivedUpTo(const Bytes& last) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return Contains(received_, last); });
        return received_;
    }
    void Send(const Bytes& bytes) {
        std::lock_guard lock(mutex_);
        SendBytes(client_, bytes.data(), bytes.size());
    }
    // Ends the connection, with a reset when `reset`.
    void Drop(bool reset) {
        std::lock_guard lock(mutex_);
        if (client_ == kNoSocketFd) return;
        if (reset) {
            linger hard{1, 0};
            ::setsockopt(client_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
        } else {
            ::shutdown(client_, kShutBoth);
        }
        CloseSocketFd(client_);
        client_ = kNoSocketFd;
    }

private:
    void Serve() {
        const SocketFd fd = ::accept(listener_, nullptr, nullptr);
        {
            std::lock_guard lock(mutex_);
            client_ = fd;
        }
        Send({IAC, DO, 44, IAC, WILL, 1});
        Bytes pending;
        for (;;) {
            pollfd item{fd, POLLIN, 0};
            if (PollSockets(&item, 1, 50) < 0) return;
            uint8_t chunk[512];
            long long n = 0;
            {
                std::lock_guard lock(mutex_);
                if (client_ == kNoSocketFd) return;
                if (!(item.revents & POLLIN)) continue;
                n = ReceiveBytes(fd, chunk, sizeof chunk);
                if (n <= 0) return;
                received_.insert(received_.end(), chunk, chunk + n);
            }
            arrived_.notify_all();
            pending.insert(pending.end(), chunk, chunk + n);
            // Answers each complete IAC SB 44 command ... IAC SE.
            for (size_t i = 0; i + 1 < pending.size();) {
                if (pending[i] == IAC && pending[i + 1] == SB) {
                    size_t end = i + 2;
                    while (end + 1 < pending.size() && !(pending[end] == IAC && pending[end + 1] == SE)) ++end;
                    if (end + 1 >= pending.size()) break;
                    const Bytes command(pending.begin() + long(i), pending.begin() + long(end) + 2);
                    pending.erase(pending.begin(), pending.begin() + long(end) + 2);
                    i = 0;
                    const bool modemLine = command[3] == 5 && command[4] >= 8;
                    if (!modemLine) {
                        Bytes reply = command;
                        reply[3] = uint8_t(reply[3] + 100);
                        Send(reply);
                    }
                } else {
                    ++i;
                }
            }
        }
    }

    SocketFd listener_ = kNoSocketFd;
    SocketFd client_ = kNoSocketFd;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    Bytes received_;
    std::thread thread_;
};

class Rfc2217 : public ::testing::Test {
protected:
    korvel::device::ScopedBackend installed{korvel::ports::rfc2217::MakeRfc2217Backend()};
    ComPortServer server;

    std::unique_ptr<FT_Device> Open() {
        FTDEV_STATUS status = FTDEV_OK;
        std::unique_ptr<FT_Device> device(FT_Device::CreateForPath(server.url().c_str(), &status));
        EXPECT_EQ(status, FTDEV_OK);
        return device;
    }
};

TEST_F(Rfc2217, SettingsGoAsComPortCommandsAndDataIsEscaped) {
    auto device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->SetBaudRate(9600), FTDEV_OK);
    EXPECT_EQ(device->SetDataCharacteristics(8, 2, 2), FTDEV_OK);
    // The server never answers a modem line: the port goes on as one without them.
    EXPECT_EQ(device->SetDtr(1), FT_NOT_SUPPORTED);
    EXPECT_EQ(device->SetRts(0), FT_NOT_SUPPORTED);
    EXPECT_EQ(device->PurgeReceive(), FTDEV_OK);
    uint32_t written = 0;
    const uint8_t data[] = {0x07, 0xFF, 0x0E};
    EXPECT_EQ(device->Write(data, 3, &written), FTDEV_OK);
    EXPECT_EQ(written, 3u);
    server.Send({0x41, IAC, IAC, 0x42});
    uint8_t got[3] = {};
    uint32_t received = 0;
    EXPECT_EQ(device->ReadExact(got, 3, &received), FTDEV_OK);
    EXPECT_EQ(Bytes(got, got + 3), (Bytes{0x41, 0xFF, 0x42}));

    const Bytes wire = server.ReceivedUpTo({0x07, IAC, IAC, 0x0E});
    EXPECT_TRUE(Contains(wire, {IAC, WILL, 44}));
    EXPECT_TRUE(Contains(wire, {IAC, DONT, 1}));  // the echo offered is declined
    for (const Bytes& expected : {Bytes{IAC, SB, 44, 1, 0x00, 0x00, 0x25, 0x80, IAC, SE},  // 9600
                                  Bytes{IAC, SB, 44, 2, 8, IAC, SE},                       // 8 bits
                                  Bytes{IAC, SB, 44, 3, 3, IAC, SE},                       // even
                                  Bytes{IAC, SB, 44, 4, 2, IAC, SE},                       // 2 stop bits
                                  Bytes{IAC, SB, 44, 5, 8, IAC, SE},                       // DTR on
                                  Bytes{IAC, SB, 44, 5, 12, IAC, SE},                      // RTS off
                                  Bytes{IAC, SB, 44, 12, 1, IAC, SE},                      // purge receive
                                  Bytes{0x07, IAC, IAC, 0x0E}})
        EXPECT_TRUE(Contains(wire, expected)) << testing::PrintToString(expected);
}

TEST_F(Rfc2217, ALostConnectionIsAnIoErrorWithTheSystemsReason) {
    auto device = Open();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->LastOsError().Empty());
    server.Drop(true);
    uint8_t byte = 0;
    uint32_t received = 0;
    EXPECT_EQ(device->Read(&byte, 1, &received), FT_IO_ERROR);
    const FT_OsError error = device->LastOsError();
    EXPECT_FALSE(error.Text.empty());
    // Wine's Winsock reports the reset as the server closing the connection.
    if (kOnWindows && error.HungUp) return;
    EXPECT_EQ(error.Errno, ECONNRESET);
    // Winsock's errors have words of their own, not the C library's.
    if (!kOnWindows) {
        EXPECT_EQ(error.Text, std::strerror(ECONNRESET));
    }
}

TEST(Rfc2217Open, ARefusedConnectionSaysSo) {
    korvel::device::ScopedBackend installed{korvel::ports::rfc2217::MakeRfc2217Backend()};
    std::string url;
    {
        ComPortServer gone;  // a port that was just free
        url = gone.url();
        // Let its accept end: connect once and leave.
        FT_Device* probe = FT_Device::CreateForPath(url.c_str(), nullptr);
        delete probe;
    }
    FTDEV_STATUS status = FTDEV_OK;
    EXPECT_EQ(FT_Device::CreateForPath(url.c_str(), &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
    const FT_OsError error = FT_Device::LastOpenError();
    EXPECT_EQ(error.Errno, ECONNREFUSED);
    EXPECT_EQ(error.Path, url);
    EXPECT_NE(FT_CauseLine(error).find(kOnWindows ? error.Text : std::strerror(ECONNREFUSED)), std::string::npos)
        << FT_CauseLine(error);
}

// The row that answers a failure, and the Latin words of its line beyond the
// port's own address: what the program said of its own must be Russian.
struct Said {
    std::string key;
    std::vector<std::string> foreign;
};
Said WhatIsSaid(const FT_OsError& error) {
    const korvel::device::CauseRow* row = korvel::device::FindCause(error);
    return {row != nullptr ? row->key : "", ForeignWords(FT_CauseLine(error), {error.Path})};
}

TEST(Rfc2217Lost, AServerThatClosesTheConnectionIsSaidToHaveClosedIt) {
    korvel::device::ScopedBackend installed{korvel::ports::rfc2217::MakeRfc2217Backend()};
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        ComPortServer again;
        FTDEV_STATUS status = FTDEV_OK;
        std::unique_ptr<FT_Device> device(FT_Device::CreateForPath(again.url().c_str(), &status));
        ASSERT_TRUE(device);
        again.Drop(reset);
        uint8_t byte = 0;
        uint32_t received = 0;
        EXPECT_EQ(device->Read(&byte, 1, &received), FT_IO_ERROR);
        const Said said = WhatIsSaid(device->LastOsError());
        EXPECT_EQ(said.key, "network-closed") << FT_CauseLine(device->LastOsError());
        EXPECT_EQ(said.foreign, std::vector<std::string>{}) << FT_CauseLine(device->LastOsError());
    }
}

// Accepts one client, sends `greeting`, then closes at once or holds the
// connection until the client leaves.
class OneShotServer {
public:
    OneShotServer(Bytes greeting, bool closeAtOnce) {
        const LoopbackSocket bound = BindLoopback(1);
        listener_ = bound.fd;
        url_ = "rfc2217://127.0.0.1:" + std::to_string(bound.port);
        thread_ = std::thread([this, greeting, closeAtOnce] {
            const SocketFd client = ::accept(listener_, nullptr, nullptr);
            if (client == kNoSocketFd) return;
            if (!greeting.empty()) SendBytes(client, greeting.data(), greeting.size());
            uint8_t chunk[256];
            if (!closeAtOnce)
                while (ReceiveBytes(client, chunk, sizeof chunk) > 0) {}
            CloseSocketFd(client);
        });
    }
    ~OneShotServer() {
        thread_.join();
        CloseSocketFd(listener_);
    }
    const std::string& url() const { return url_; }

private:
    SocketFd listener_ = kNoSocketFd;
    std::string url_;
    std::thread thread_;
};

TEST(Rfc2217Open, EachFailedNegotiationIsSaidInRussian) {
    korvel::device::ScopedBackend installed{korvel::ports::rfc2217::MakeRfc2217Backend()};
    const struct {
        const char* server;
        Bytes greeting;
        bool closeAtOnce;
        const char* key;
    } cases[] = {
        {"declines the com-port option", {IAC, DONT, 44}, false, "network-not-rfc2217"},
        {"says nothing", {}, false, "network-silent"},
        {"closes at once", {}, true, "network-closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        OneShotServer server(c.greeting, c.closeAtOnce);
        FTDEV_STATUS status = FTDEV_OK;
        EXPECT_EQ(FT_Device::CreateForPath(server.url().c_str(), &status), nullptr);
        EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
        const FT_OsError error = FT_Device::LastOpenError();
        const Said said = WhatIsSaid(error);
        EXPECT_EQ(said.key, c.key) << FT_CauseLine(error);
        EXPECT_EQ(said.foreign, std::vector<std::string>{}) << FT_CauseLine(error);
    }
}

TEST(Rfc2217Path, HostAndPort) {
    using korvel::ports::rfc2217::ParseRfc2217Path;
    const auto v4 = ParseRfc2217Path("rfc2217://bench7:2001");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host, "bench7");
    EXPECT_EQ(v4->port, "2001");
    const auto v6 = ParseRfc2217Path("rfc2217://[::1]:2001");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    for (const char* bad : {"/dev/ttyUSB0", "rfc2217://bench7", "rfc2217://:2001", "rfc2217://bench7:x1"})
        EXPECT_FALSE(ParseRfc2217Path(bad)) << bad;
}

}  // namespace
