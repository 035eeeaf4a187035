// SPDX-License-Identifier: GPL-3.0-or-later
// The board running a firmware on its processor model, driven directly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "sim/board/banner_echo_program.h"
#include "sim/board/flash_file.h"
#include "tests/sim/board_harness.h"
#include "tests/sim/firmware_images.h"

namespace korvel::sim {
namespace {

using namespace std::chrono_literals;
using testing::BoardHost;
using testing::Bytes;
using testing::FlashWith;
using testing::HelloFlash;
using testing::kHelloBitRate;
using testing::kHelloGreeting;
using testing::ToBytes;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

BoardOptions RealTime() {
    BoardOptions options;
    options.timing = TimingMode::RealTime;
    return options;
}

TEST(Firmware, TheFlashAtEachResetDecidesWhatRuns) {
    // An erased chip is silent and deaf; the processor model runs a programmed one.
    BoardHost host;
    host.ResetIntoProgram();
    EXPECT_EQ(Text(host.Receive(200)), "");

    host.board->SetFlash(HelloFlash());
    host.Send(ToBytes("a"));
    EXPECT_EQ(Text(host.Receive(1)), "");  // still the erased chip until the reset
    host.ResetIntoProgram();
    EXPECT_EQ(Text(host.Receive(200)), kHelloGreeting);

    host.board->SetFlash(Flash());
    host.Send(ToBytes("b"));
    EXPECT_EQ(Text(host.Receive(1)), "b");  // the firmware runs on from what it read at its reset
    host.ResetIntoProgram();
    EXPECT_EQ(Text(host.Receive(200)), "");
    host.Send(ToBytes("c"));
    EXPECT_EQ(Text(host.Receive(1)), "");
}

TEST(Firmware, EchoesABurstAtItsOwnHighRate) {
    // 114912 bit/s against the bridge's 115384.6: 0.4 % apart. Each byte must
    // reach the program at its own time, or RI would still be set and the
    // next one lost. (The echo falls behind by a microsecond a byte; a burst
    // of a few hundred would outrun the firmware on a real chip too.)
    BoardHost host;
    host.board->SetFlash(FlashWith(testing::kFastEcho));
    ASSERT_EQ(host.board->SetBaudRate(115200), HostStatus::Ok);
    host.ResetIntoProgram();
    Bytes burst(120);
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7);
    host.Send(burst);
    const Bytes echo = host.Receive(static_cast<uint32_t>(burst.size()));
    ASSERT_EQ(echo.size(), burst.size());
    for (size_t i = 0; i < burst.size(); ++i) ASSERT_EQ(echo[i], burst[i]) << i;
}

TEST(Firmware, WhatItSaysAtPowerOnIsGoneBeforeTheHostLooks) {
    const auto file = std::filesystem::temp_directory_path() / ("korvel_fw_" + std::to_string(::getpid()) + ".bin");
    const FileStatus saved = SaveFlashFile(file, HelloFlash());
    ASSERT_TRUE(saved) << saved.error();
    for (TimingMode timing : {TimingMode::Instant, TimingMode::RealTime}) {
        BoardOptions options;
        options.timing = timing;
        options.flashFile = file;
        BoardHost host(options);
        ASSERT_EQ(host.board->SetTimeouts(100, 500), HostStatus::Ok);
        uint32_t queued = 0;
        ASSERT_EQ(host.board->GetQueueStatus(&queued), HostStatus::Ok);
        EXPECT_EQ(queued, 0u);
        EXPECT_TRUE(host.Receive(1).empty());
        ASSERT_EQ(host.board->SetTimeouts(5000, 500), HostStatus::Ok);
        host.ResetIntoProgram();
        EXPECT_EQ(Text(host.Receive(static_cast<uint32_t>(kHelloGreeting.size()))), kHelloGreeting);
    }
    std::filesystem::remove(file);
}

TEST(Firmware, GreetsInStepWithRealTime) {
    BoardHost host(RealTime());
    ASSERT_EQ(host.board->SetTimeouts(5000, 500), HostStatus::Ok);
    host.board->SetFlash(HelloFlash());
    const auto start = std::chrono::steady_clock::now();
    host.ResetIntoProgram();
    EXPECT_EQ(Text(host.Receive(static_cast<uint32_t>(kHelloGreeting.size()))), kHelloGreeting);
    // No faster than the wire carries it.
    const auto onTheWire = std::chrono::duration<double>(10.0 * kHelloGreeting.size() / kHelloBitRate);
    EXPECT_GE(std::chrono::steady_clock::now() - start, onTheWire);
    host.Send(ToBytes("echo"));
    EXPECT_EQ(Text(host.Receive(4)), "echo");
}

struct SilentCase {
    const char* what;
    std::vector<uint8_t> program;
    TimingMode timing;
};

TEST(Firmware, ASilentOrStoppedFirmwareNeverHoldsACall) {
    const SilentCase cases[] = {
        {"endless loop", testing::kEndlessLoop, TimingMode::Instant},
        {"power-down", testing::kPowerDown, TimingMode::Instant},
        {"UART without a baud clock", testing::kNoBaudClock, TimingMode::Instant},
        {"endless loop, real time", testing::kEndlessLoop, TimingMode::RealTime},
        {"UART without a baud clock, real time", testing::kNoBaudClock, TimingMode::RealTime},
    };
    for (const SilentCase& c : cases) {
        BoardOptions options;
        options.timing = c.timing;
        BoardHost host(options);
        ASSERT_EQ(host.board->SetTimeouts(100, 500), HostStatus::Ok);
        host.board->SetFlash(FlashWith(c.program));
        host.ResetIntoProgram();
        const SimTime before = host.board->Now();
        uint32_t queued = 1;
        ASSERT_EQ(host.board->GetQueueStatus(&queued), HostStatus::Ok) << c.what;
        EXPECT_EQ(queued, 0u) << c.what;
        host.Send(ToBytes("x"));
        EXPECT_TRUE(host.Receive(1).empty()) << c.what;
        EXPECT_GE(host.board->Now(), before + 100ms) << c.what;
        if (c.timing == TimingMode::Instant) {
            // A read without a time-out does not wait on a program that runs by itself.
            ASSERT_EQ(host.board->SetTimeouts(0, 0), HostStatus::Ok);
            EXPECT_TRUE(host.Receive(1).empty()) << c.what;
        }
    }
}

Flash ChipFixture(const std::string& name) {
    const programmer::HexFile file = programmer::ReadHexFile(std::string(KORVEL_CHIP_FIXTURES) + "/" + name + ".hex");
    EXPECT_TRUE(file.ok()) << file.error();
    return testing::FlashOf(file.value());
}

// A board at `baudRate` running a fixture firmware, as the host finds it after a reset.
void StartFixture(BoardHost& host, const char* firmware, uint32_t baudRate) {
    ASSERT_EQ(host.board->SetBaudRate(baudRate), HostStatus::Ok);
    host.board->SetFlash(ChipFixture(firmware));
    host.ResetIntoProgram();
}

// What the terminal's 20 ms polls take in `ticks` polls.
std::string Poll(BoardHost& host, int ticks) {
    std::string received;
    for (int tick = 0; tick < ticks; ++tick) {
        host.board->AdvanceBy(20ms);
        uint32_t queued = 0;
        EXPECT_EQ(host.board->GetQueueStatus(&queued), HostStatus::Ok);
        received += Text(host.Receive(queued));
    }
    return received;
}

// A firmware left streaming for a whole lab: whatever it writes, the board
// keeps no more than the line carries, and what it records stays put.
TEST(Firmware, StreamingForMinutesKeepsTheBoardsRecordsBounded) {
    struct Case {
        const char* firmware;
        uint32_t baudRate;
        size_t leastPerMinute;  // bytes the host receives
    };
    const Case cases[] = {
        {"stream", 115200, 400'000},  // polls TI: most of the 690 kB a minute the line carries
        {"flood", 9600, 1'000},       // writes SBUF without waiting: only each LF whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        BoardHost host;
        StartFixture(host, c.firmware, c.baudRate);
        const size_t events = host.board->Events().size();
        for (int minute = 0; minute < 3; ++minute) {
            const size_t received = Poll(host, 60 * 50).size();
            EXPECT_GE(received, c.leastPerMinute) << "minute " << minute;
            EXPECT_LE(host.board->FramesOnTheWire(), 64u) << "minute " << minute;
            EXPECT_EQ(host.board->Events().size(), events) << "minute " << minute;
            EXPECT_EQ(host.board->LostBytes(), 0u);
        }
    }
}

// Lab firmwares that print 30 numbered lines, each way a textbook sends text.
// Every line arrives whole; only a write that restarts the shift register
// under the very first character may cost that one character.
TEST(Firmware, EveryWayOfWaitingForTiGetsEachLineThroughWhole) {
    struct Case {
        const char* firmware;
        uint32_t baudRate;
        bool firstMayBeLost;
    };
    const Case cases[] = {
        {"lines_clear_write_9600", 9600, false},     {"lines_preset_write_9600", 9600, true},
        {"lines_preset_wait_9600", 9600, false},     {"lines_interrupt_9600", 9600, false},
        {"lines_clear_write_115200", 115200, false}, {"lines_preset_write_115200", 115200, true},
        {"lines_preset_wait_115200", 115200, false}, {"lines_interrupt_115200", 115200, false},
    };
    constexpr int kLines = 30;
    std::string expected;
    for (int n = 1; n <= kLines; ++n) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        expected += "Line " + number + ": Hello from ADuC842\r\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        BoardHost host;
        StartFixture(host, c.firmware, c.baudRate);
        std::string received = Poll(host, 100);  // 2 s; 30 lines take 0.9 s at 9600 bit/s
        // The first line counts whole also without its first character.
        const bool cutFirst = c.firstMayBeLost && received.size() + 1 == expected.size();
        if (cutFirst) received.insert(0, 1, expected.front());
        int whole = 0;
        for (size_t at = 0, end; (end = received.find("\r\n", at)) != std::string::npos; at = end + 2)
            whole += expected.compare(at, end + 2 - at, received, at, end + 2 - at) == 0;
        EXPECT_EQ(whole, kLines) << received;
        EXPECT_EQ(received, expected);
    }
}

TEST(Firmware, InstantPollsRunItOnePollPeriodAtATime) {
    BoardHost host;
    host.board->SetFlash(HelloFlash());
    host.ResetIntoProgram();
    std::string shown;
    int polls = 0;
    while (shown.size() < kHelloGreeting.size() && polls < 100) {
        const SimTime before = host.board->Now();
        uint32_t queued = 0;
        ASSERT_EQ(host.board->GetQueueStatus(&queued), HostStatus::Ok);
        ++polls;
        EXPECT_EQ(host.board->Now(), before + Board::kPollPeriod);
        shown += Text(host.Receive(queued));
    }
    EXPECT_EQ(shown, kHelloGreeting);
    // 32 ms on the wire, then the bridge's 16 ms timer.
    EXPECT_LE(polls, 4);
}

TEST(Firmware, TheChatteringFaultStandsInForItAndHandsBack) {
    BoardHost host;
    host.board->SetFlash(HelloFlash());
    host.ResetIntoProgram();
    ASSERT_EQ(Text(host.Receive(static_cast<uint32_t>(kHelloGreeting.size()))), kHelloGreeting);
    BoardFaults faults;
    faults.chatteringFirmware = true;
    host.board->SetFaults(faults);
    host.board->AdvanceBy(40ms);
    const std::string chatter = Text(host.Receive(20));
    EXPECT_EQ(chatter.substr(0, 10), "0123456789");
    host.board->SetFaults({});  // the firmware starts again
    const std::string after = Text(host.Receive(1000));
    ASSERT_GE(after.size(), kHelloGreeting.size());
    EXPECT_EQ(after.substr(after.size() - kHelloGreeting.size()), kHelloGreeting);
}

}  // namespace
}  // namespace korvel::sim
