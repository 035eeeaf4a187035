// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/misbehaving_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/sockets.h"

namespace korvel::testing {
namespace {

constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253, NOP = 241;
constexpr uint8_t COM_PORT = 44, SET_BAUDRATE = 1, SET_CONTROL = 5, NO_FLOW = 1;

}  // namespace

MisbehavingServer::MisbehavingServer(Mode mode) : mode_(mode) {
    // A slow reader has a small window, so that what it does not read stops the sender soon.
    const test_support::LoopbackSocket bound = test_support::BindLoopback(1, mode_ == Mode::SlowReader ? 16 * 1024 : 0);
    listener_ = bound.fd;
    url_ = "rfc2217://127.0.0.1:" + std::to_string(bound.port);
    thread_ = std::thread([this] { Serve(); });
}

MisbehavingServer::~MisbehavingServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (const int fd = client_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::vector<uint8_t> MisbehavingServer::DataToTheEnd() {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::seconds(60), [this] { return over_; });
    return data_;
}

bool MisbehavingServer::Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
        const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
        bytesSent_ += size_t(n);
    }
    return !stop_;
}

void MisbehavingServer::Serve() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    client_ = fd;
    if (stop_) ::shutdown(fd, SHUT_RDWR);
    Send({IAC, DO, COM_PORT});
    std::vector<uint8_t> burst;
    switch (mode_) {
        case Mode::Flood: burst.assign(64 * 1024, 'U'); break;
        case Mode::NopFlood:
            for (int i = 0; i < 32 * 1024; ++i) burst.insert(burst.end(), {IAC, NOP});
            break;
        case Mode::EndlessSubnegotiation:
            Send({IAC, SB, COM_PORT, SET_BAUDRATE + 100});
            burst.assign(64 * 1024, 'x');
            break;
        case Mode::OptionStorm:
            for (int option = 0; option < 256; ++option)
                burst.insert(burst.end(), {IAC, WILL, uint8_t(option), IAC, DO, uint8_t(option)});
            break;
        default: break;
    }
    if (!burst.empty()) {
        while (Send(burst)) {}
    } else {
        uint8_t chunk[4096];
        size_t sinceRest = 0;
        bool rested = false;
        while (!stop_ && !closeNow_) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            Parse(chunk, size_t(n));
            sinceRest += size_t(n);
            if (mode_ == Mode::SlowReader && (!rested || sinceRest >= 4 * 1024 * 1024)) {
                // Longer than the client's write time-out, and long enough for
                // a quick sender to fill every buffer on the way.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                sinceRest = 0;
                rested = true;
            }
        }
    }
    if (closeNow_) {
        // The server's own end: nobody else may take this port meanwhile.
        ::shutdown(listener_, SHUT_RDWR);
    }
    client_ = -1;
    ::close(fd);
    {
        std::lock_guard lock(mutex_);
        over_ = true;
    }
    ended_.notify_all();
}

void MisbehavingServer::Parse(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (state_) {
            case State::Data:
                if (b == IAC) {
                    state_ = State::Iac;
                } else {
                    std::lock_guard lock(mutex_);
                    data_.push_back(b);
                }
                break;
            case State::Iac:
                if (b == IAC) {
                    std::lock_guard lock(mutex_);
                    data_.push_back(IAC);
                    state_ = State::Data;
                } else if (b == SB) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    state_ = b >= WILL ? State::Verb : State::Data;
                }
                break;
            case State::Verb: state_ = State::Data; break;
            case State::Sub:
                if (b == IAC)
                    state_ = State::SubIac;
                else
                    sub_.push_back(b);
                break;
            case State::SubIac:
                if (b == SE) {
                    Answer(sub_);
                    state_ = State::Data;
                } else {
                    sub_.push_back(b);
                    state_ = State::Sub;
                }
                break;
        }
    }
}

void MisbehavingServer::Answer(const std::vector<uint8_t>& command) {
    if (mode_ == Mode::SilentSettings || command.size() < 2 || command[0] != COM_PORT) return;
    const bool lie = mode_ == Mode::WrongSpeed && command[1] == SET_BAUDRATE;
    std::vector<uint8_t> reply = {IAC, SB, COM_PORT, uint8_t(command[1] + 100)};
    if (lie) {
        for (const uint8_t b : {0x00, 0x01, 0xC2, 0x00}) reply.push_back(b);  // 115200
    } else {
        for (size_t i = 2; i < command.size(); ++i) reply.push_back(command[i]);
    }
    reply.push_back(IAC);
    reply.push_back(SE);
    Send(reply);
    if (mode_ == Mode::CloseAfterLastLine && command[1] == SET_CONTROL && command.size() > 2 && command[2] == NO_FLOW) {
        Send({'l', 'a', 's', 't', ' ', 'l', 'i', 'n', 'e', '\n'});
        closeNow_ = true;
    }
}

}  // namespace korvel::testing
