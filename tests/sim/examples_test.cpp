// SPDX-License-Identifier: GPL-3.0-or-later
// The example firmwares installed beside the guide, each run on the virtual
// board: every one must do what its own comment tells the student it does.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <string>
#include <vector>

#include "tests/sim/board_harness.h"
#include "tests/sim/firmware_images.h"

namespace korvel::sim {
namespace {

using namespace std::chrono_literals;
using testing::BoardHost;
using testing::ToBytes;

Flash Example(const std::string& name) {
    const programmer::HexFile file =
        programmer::ReadHexFile(std::string(KORVEL_EXAMPLES) + "/" + name + "/" + name + ".hex");
    EXPECT_TRUE(file.ok()) << name << ": " << file.error();
    return file.ok() ? testing::FlashOf(file.value()) : Flash();
}

// The board with the example programmed and just reset into it.
struct Running : BoardHost {
    explicit Running(const std::string& name) {
        board->SetFlash(Example(name));
        // Long enough for a line that comes once a second.
        EXPECT_EQ(board->SetTimeouts(1500, 500), HostStatus::Ok);
        ResetIntoProgram();
    }
    // One line up to its "\r\n", or what came before the read timed out.
    std::string Line() {
        std::string line;
        while (line.size() < 80 && !line.ends_with("\r\n")) {
            const auto byte = Receive(1);
            if (byte.empty()) break;
            line += static_cast<char>(byte[0]);
        }
        return line;
    }
    double Seconds() const { return std::chrono::duration<double>(board->Now()).count(); }
};

TEST(Examples, HelloGreetsAndEchoes) {
    Running board("hello");
    EXPECT_EQ(board.Line(), testing::kHelloGreeting);
    board.Send(ToBytes("лаб"));
    EXPECT_EQ(board.Receive(6), ToBytes("лаб"));
    EXPECT_TRUE(board.board->NotModelled().empty());
}

TEST(Examples, LedsOnPort2FollowTheSwitchesOnPort1AndALightRunsOnPort0) {
    std::vector<std::pair<double, uint8_t>> port0;
    Running board("leds");
    board.board->SetPortWatcher([&](int port, uint8_t pins, SimTime at) {
        if (port == 0) port0.emplace_back(std::chrono::duration<double>(at).count(), pins);
    });
    EXPECT_EQ(board.Line(), "P1 = FF\r\n");
    const struct {
        uint8_t switchesClosed;
        const char* line;
    } cases[] = {{0x01, "P1 = FE\r\n"}, {0x89, "P1 = 76\r\n"}, {0x00, "P1 = FF\r\n"}};
    for (const auto& c : cases) {
        board.board->SetPinsPulledLow(1, c.switchesClosed);
        EXPECT_EQ(board.Line(), c.line);
        ASSERT_TRUE(board.board->View());
        EXPECT_EQ(board.board->View()->pins[2], c.switchesClosed) << c.line;
    }

    // "about four steps a second", one lit LED moving up the port.
    port0.clear();
    const double start = board.Seconds();
    board.board->AdvanceBy(3s);
    ASSERT_GE(port0.size(), 8u);
    const double perStep = (port0.back().first - port0.front().first) / double(port0.size() - 1);
    EXPECT_GT(perStep, 0.15);
    EXPECT_LT(perStep, 0.35);
    EXPECT_LT(port0.front().first - start, 0.4);
    for (size_t i = 1; i < port0.size(); ++i) {
        const uint8_t lit = port0[i - 1].second;
        EXPECT_EQ(std::popcount(lit), 1) << i;
        EXPECT_EQ(port0[i].second, static_cast<uint8_t>(lit << 1 | lit >> 7)) << i;
    }
    EXPECT_TRUE(board.board->NotModelled().empty());
}

TEST(Examples, AdcPrintsTheInputTwiceASecond) {
    Running board("adc");
    const struct {
        double volts;
        const char* line;
    } cases[] = {{1.25, "ADC0 = 2048 (1250 mV)\r\n"},
                 {2.0, "ADC0 = 3277 (2000 mV)\r\n"},
                 {0.0, "ADC0 = 0 (0 mV)\r\n"},
                 {2.5, "ADC0 = 4095 (2499 mV)\r\n"}};
    for (const auto& c : cases) {
        board.board->SetAdcInput(0, c.volts);
        board.Line();  // the line under way may hold the last value
        const double before = board.Seconds();
        EXPECT_EQ(board.Line(), c.line);
        const double interval = board.Seconds() - before;
        EXPECT_GT(interval, 0.3) << c.line;
        EXPECT_LT(interval, 0.7) << c.line;
    }
    // Another channel is not what it measures.
    board.board->SetAdcInput(1, 1.0);
    board.Line();
    EXPECT_EQ(board.Line(), "ADC0 = 4095 (2499 mV)\r\n");
    EXPECT_TRUE(board.board->NotModelled().empty());
}

TEST(Examples, DacSetsTheTypedDigitTimesAQuarterVolt) {
    Running board("dac");
    EXPECT_EQ(board.Line(), "DAC: 0-9\r\n");
    const struct {
        const char* typed;
        const char* reply;
        double volts;
    } cases[] = {{"5", "DAC0 = 1250 mV\r\n", 1.25},
                 {"9", "DAC0 = 2250 mV\r\n", 2.25},
                 {"x", "", 2.25},  // not a digit: no reply, the output stays
                 {"0", "DAC0 = 0000 mV\r\n", 0.0}};
    for (const auto& c : cases) {
        board.Send(ToBytes(c.typed));
        EXPECT_EQ(board.Line(), c.reply) << c.typed;
        ASSERT_TRUE(board.board->View());
        EXPECT_NEAR(board.board->View()->dacVolts[0], c.volts, 0.001) << c.typed;
        EXPECT_EQ(board.board->View()->dacVolts[1], 0.0) << c.typed;
    }
    EXPECT_TRUE(board.board->NotModelled().empty());
}

TEST(Examples, TimerCountsSecondsAndBlinksP00) {
    Running board("timer");
    const double start = board.Seconds();
    int second = 0;
    for (const char* line : {"00:00:01\r\n", "00:00:02\r\n", "00:00:03\r\n"}) {
        EXPECT_EQ(board.Line(), line);
        // Ten bytes at 9600 bit/s after its second, and the bridge's 16 ms latency.
        EXPECT_NEAR(board.Seconds() - start, ++second + 0.02, 0.02) << line;
        ASSERT_TRUE(board.board->View());
        EXPECT_EQ(board.board->View()->second, line[7] - '0');
    }
    EXPECT_EQ(board.board->View()->pins[0] & 1, 0);  // toggled three times from 1
    EXPECT_TRUE(board.board->NotModelled().empty());
}

}  // namespace
}  // namespace korvel::sim
