// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A broken or hostile RFC 2217 server on 127.0.0.1, for one client: what a
// lab's misconfigured or failing network serial server may do to Korvel.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

class MisbehavingServer {
public:
    enum class Mode {
        Flood,                  // data ('U') as fast as the connection takes it, nothing answered
        NopFlood,               // IAC NOP without end
        EndlessSubnegotiation,  // IAC SB 44 and never IAC SE
        OptionStorm,            // WILL and DO of every option, again and again; never reads
        SilentSettings,         // reads everything, answers no com-port command
        WrongSpeed,             // answers every command, but always reports 115200 bit/s
        SlowReader,             // answers, but stops reading for long pauses
        CloseAfterLastLine,     // once the line is set up: one line of data, then the connection closes
    };

    explicit MisbehavingServer(Mode mode);
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    const std::string& url() const { return url_; }
    // The data bytes the client sent (0xFF undoubled, commands left out), once
    // its connection has ended (or after a generous wait).
    std::vector<uint8_t> DataToTheEnd();
    // Bytes sent to the client so far.
    size_t BytesSent() const { return bytesSent_; }

private:
    void Serve();
    void Parse(const uint8_t* bytes, size_t n);
    void Answer(const std::vector<uint8_t>& command);
    bool Send(const std::vector<uint8_t>& bytes);

    Mode mode_;
    int listener_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<size_t> bytesSent_{0};
    std::string url_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::vector<uint8_t> data_;
    // Telnet parsing of what the client sends.
    enum class State { Data, Iac, Verb, Sub, SubIac } state_ = State::Data;
    std::vector<uint8_t> sub_;
    bool closeNow_ = false;
    std::thread thread_;
};

}  // namespace korvel::testing
