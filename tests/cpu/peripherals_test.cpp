// SPDX-License-Identifier: GPL-3.0-or-later
// The ADuC842's own parts around the core: the PLL clock, timer 3 and the
// other UART clocks, the UART's frames, timers and interrupts, and what the
// part does with code it was not meant to run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "loader/Aduc842_prog_utils.h"
#include "tests/cpu/cpu_harness.h"

namespace {

using korvel::sim::Aduc842Cpu;
using korvel::sim::bitRatesCompatible;
using korvel::sim::garble;

struct SentByte {
    uint8_t byte;
    double rate;
    uint64_t cycle;
};

struct BitRateCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> sfrs;  // written in this order
    double expected;
};

const BitRateCase kBitRates[] = {
    // 2 x 2.097152 MHz / (2^(3-1) x (45 + 64)): the datasheet's 9600 setting.
    {"timer3_default_clock_9600", {{0x9D, 0x2D}, {0x9E, 0x83}}, 9619.96},
    {"timer3_top_clock_9600", {{0xD7, 0x50}, {0x9D, 0x2D}, {0x9E, 0x86}}, 9619.96},
    {"timer3_top_clock_115200", {{0xD7, 0x50}, {0x9D, 0x09}, {0x9E, 0x83}}, 114912.4},
    {"timer3_overrides_timer1", {{0x89, 0x20}, {0x8D, 0xF9}, {0x88, 0x40}, {0x9D, 0x2D}, {0x9E, 0x83}}, 9619.96},
    {"timer1_mode2", {{0x89, 0x20}, {0x8D, 0xF9}, {0x88, 0x40}}, 9362.29},
    {"timer1_mode2_smod", {{0x89, 0x20}, {0x8D, 0xF9}, {0x88, 0x40}, {0x87, 0x80}}, 18724.57},
    {"timer1_stopped", {{0x89, 0x20}, {0x8D, 0xF9}}, 0.0},
    {"timer2_both_directions", {{0xCB, 0xFF}, {0xCA, 0xF2}, {0xC8, 0x34}}, 9362.29},
};

class UartBitRate : public ::testing::TestWithParam<BitRateCase> {};

TEST_P(UartBitRate, FollowsTheFirmwaresClockSettings) {
    CpuHarness h;
    h.cpu.setSfr(0x98, 0x50);  // mode 1
    for (auto [addr, value] : GetParam().sfrs) h.cpu.setSfr(addr, value);
    EXPECT_NEAR(h.cpu.uartBitRate(), GetParam().expected, 0.05);
    EXPECT_NEAR(h.cpu.uartReceiveBitRate(), GetParam().expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Clocks, UartBitRate, ::testing::ValuesIn(kBitRates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoreClock, FollowsPllconAndKeepsTimeAcrossChanges) {
    CpuHarness h;
    h.load({0x80, 0xFE});  // SJMP $
    EXPECT_DOUBLE_EQ(h.cpu.coreClockHz(), 2097152.0);
    EXPECT_EQ(h.cpu.sfr(0xD7), 0x53);
    h.cpu.run(2097152);
    EXPECT_NEAR(h.cpu.simulatedSeconds(), 1.0, 1e-6);
    h.cpu.setSfr(0xD7, 0x00);  // CD = 0; LOCK and LTEA are read-only
    EXPECT_EQ(h.cpu.sfr(0xD7), 0x50);
    EXPECT_DOUBLE_EQ(h.cpu.coreClockHz(), 16777216.0);
    h.cpu.runFor(0.5);
    EXPECT_NEAR(h.cpu.simulatedSeconds(), 1.5, 1e-6);
}

// One frame in the shift register: TI rises as its stop bit begins (nine bit
// times after the write), the frame reaches the line's far end after ten.
TEST(Uart, TiAtTheStopBitAndOneFrameInTheShiftRegister) {
    // MOV T3FD,#2D; MOV T3CON,#83; MOV SCON,#40: 9620 bit/s, 218 core clocks a bit
    const std::vector<uint8_t> setup = {0x75, 0x9D, 0x2D, 0x75, 0x9E, 0x83, 0x75, 0x98, 0x40};
    const std::vector<uint8_t> writeA = {0x75, 0x99, 'A'};  // MOV SBUF,#'A'
    const std::vector<uint8_t> writeB = {0x75, 0x99, 'B'};
    const std::vector<uint8_t> waitTi = {0x30, 0x99, 0xFD};  // JNB TI,$
    const std::vector<uint8_t> halt = {0x80, 0xFE};          // SJMP $
    constexpr uint64_t kStop = 9 * 218, kFrame = 10 * 218;
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> program;
        uint64_t lastWrite;  // the cycle the frame that sets TI starts
        std::string sent;
        std::vector<uint64_t> arrivals;
    };
    const Case cases[] = {
        {"one write", {setup, writeA, halt}, 12, "A", {12 + kFrame}},
        // A write in mid-frame garbles that frame; the new one goes out whole
        // and TI waits for its own stop bit.
        {"write in mid-frame", {setup, writeA, writeB, halt}, 15, "B", {15 + kFrame}},
        // A write once TI is up cuts nothing: the next frame follows the stop bit.
        {"write during the stop bit", {setup, writeA, waitTi, writeB, halt}, 12, "AB", {12 + kFrame, 12 + 2 * kFrame}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> code;
        for (const auto& part : c.program) code.insert(code.end(), part.begin(), part.end());
        CpuHarness h;
        std::copy(code.begin(), code.end(), h.flash.begin());
        h.cpu.reset();
        std::vector<SentByte> sent;
        h.cpu.setTransmitHandler([&](uint8_t b, double rate) { sent.push_back({b, rate, h.cpu.cycles()}); });
        h.cpu.run(c.lastWrite + kStop - 10);
        EXPECT_FALSE(h.cpu.sfr(0x98) & 0x02);
        h.cpu.run(20);
        EXPECT_TRUE(h.cpu.sfr(0x98) & 0x02);  // TI
        EXPECT_TRUE(sent.empty());
        h.cpu.run(c.arrivals.back() + 10 - h.cpu.cycles());
        std::string bytes;
        for (const SentByte& s : sent) bytes += static_cast<char>(s.byte);
        EXPECT_EQ(bytes, c.sent);
        for (size_t i = 0; i < std::min(sent.size(), c.arrivals.size()); ++i) {
            EXPECT_NEAR(sent[i].rate, 9619.96, 0.05);
            EXPECT_GE(sent[i].cycle, c.arrivals[i]);
            EXPECT_LE(sent[i].cycle, c.arrivals[i] + 3);
        }
    }
}

TEST(Uart, WithoutABaudClockNothingLeavesAndRunStillReturns) {
    CpuHarness h;
    // MOV SCON,#40; MOV SBUF,#'x'; JNB TI,$; SJMP $   (timer 1 never started)
    h.load({0x75, 0x98, 0x40, 0x75, 0x99, 'x', 0x30, 0x99, 0xFD, 0x80, 0xFE});
    int sent = 0;
    h.cpu.setTransmitHandler([&](uint8_t, double) { ++sent; });
    EXPECT_GE(h.cpu.run(50'000'000), 50'000'000u);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(h.cpu.pc(), 6);
}

TEST(Uart, ReceiverDropsWhenOffAndOnOverrun) {
    CpuHarness h;
    h.load({0x80, 0xFE});
    h.cpu.setSfr(0x98, 0x40);  // mode 1, REN = 0
    h.cpu.receiveByte('a');
    EXPECT_EQ(h.cpu.sfr(0x98) & 0x01, 0);
    h.cpu.setSfr(0x98, 0x50);
    h.cpu.receiveByte('b');
    h.cpu.receiveByte('c');  // RI still set: lost
    EXPECT_EQ(h.cpu.sfr(0x98) & 0x01, 1);
    EXPECT_EQ(h.cpu.sfr(0x99), 'b');
}

TEST(Uart, ExampleFirmwareGreetsAtItsTimer3Rate) {
    std::vector<uint8_t> flash(Aduc842Cpu::kFlashSize, 0xFF);
    std::ifstream in(KORVEL_EXAMPLE_HEX);
    ASSERT_TRUE(in) << KORVEL_EXAMPLE_HEX;
    for (std::string line; std::getline(in, line);) {
        hexfile_str rec;
        ASSERT_EQ(ParseHexLine(line.c_str(), rec), 0) << line;
        if (rec.type == 0) std::copy_n(rec.data, rec.count, flash.begin() + rec.address);
    }
    Aduc842Cpu cpu(flash.data(), flash.size());
    std::string text;
    double rate = 0;
    cpu.setTransmitHandler([&](uint8_t b, double r) {
        text += static_cast<char>(b);
        rate = r;
    });
    cpu.runFor(0.1);
    EXPECT_EQ(text, "\xCF\xF0\xE8\xE2\xE5\xF2! Korvel ADuC842 demo\r\n");
    EXPECT_NEAR(rate, 9619.96, 0.05);
    cpu.receiveByte('?');
    cpu.runFor(0.01);
    EXPECT_EQ(text.back(), '?');
}

TEST(Timers, CountCoreClocksAndRaiseTheirFlagWhenRead) {
    CpuHarness h;
    h.flash.assign(h.flash.size(), 0x00);  // NOPs
    h.cpu.reset();
    h.cpu.setSfr(0x89, 0x01);  // timer 0, mode 1
    h.cpu.setSfr(0x88, 0x10);  // TR0
    h.cpu.run(1000);
    EXPECT_EQ(h.cpu.sfr(0x8A), 1000 & 0xFF);
    EXPECT_EQ(h.cpu.sfr(0x8C), 1000 >> 8);
    EXPECT_FALSE(h.cpu.sfr(0x88) & 0x20);
    h.cpu.run(65536 - 1000);
    EXPECT_TRUE(h.cpu.sfr(0x88) & 0x20);  // TF0
}

TEST(Interrupts, Timer0AutoReloadWakesIdleEveryHundredClocks) {
    CpuHarness h;
    h.load({0x02, 0x01, 0x00});        // LJMP 0x100
    h.load({0x05, 0x30, 0x32}, 0x0B);  // INC 30h; RETI
    // MOV TMOD,#2; MOV TH0,#9Ch; MOV TL0,#9Ch; SETB ET0; SETB EA; SETB TR0;
    // loop: ORL PCON,#1; SJMP loop
    h.load({0x75, 0x89, 0x02, 0x75, 0x8C, 0x9C, 0x75, 0x8A, 0x9C, 0xD2,
            0xA9, 0xD2, 0xAF, 0xD2, 0x8C, 0x43, 0x87, 0x01, 0x80, 0xFB},
           0x100);
    h.cpu.run(10'000);
    EXPECT_GE(h.cpu.iram(0x30), 98);
    EXPECT_LE(h.cpu.iram(0x30), 100);
    EXPECT_EQ(h.cpu.powerState(), Aduc842Cpu::PowerState::Idle);
    EXPECT_EQ(h.cpu.sfr(0x81), 0x07);  // every RETI balanced its call
}

TEST(UnusualCode, ReservedOpcodeRunsAsOneByteNop) {
    CpuHarness h;
    h.load({0xA5, 0xA5, 0x04, 0x80, 0xFE});  // A5; A5; INC A; SJMP $
    h.step(3);
    EXPECT_EQ(h.cpu.acc(), 1);
    EXPECT_EQ(h.cpu.pc(), 3);
    EXPECT_EQ(h.cpu.reservedOpcodeCount(), 2u);
}

TEST(UnusualCode, ErasedFlashRunsMovR7AThroughTheWholeAddressSpace) {
    CpuHarness h;
    h.cpu.reset();
    EXPECT_EQ(h.cpu.run(0x10000), 0x10000u);  // 0xFF is MOV R7,A: one cycle, one byte
    EXPECT_EQ(h.cpu.pc(), 0);
    EXPECT_EQ(h.cpu.instructions(), 0x10000u);
}

TEST(UnusualCode, JumpAboveTheFlashReadsErasedBytesAndWrapsToZero) {
    CpuHarness h;
    h.load({0x05, 0x30, 0x02, 0xF8, 0x00});  // INC 30h; LJMP F800h
    const uint64_t lap = 2 + 4 + 0x800;
    h.cpu.run(3 * lap);
    EXPECT_EQ(h.cpu.iram(0x30), 3);
    EXPECT_EQ(h.cpu.pc(), 0);
}

TEST(UnusualCode, PowerDownLetsTimePassWithoutRunning) {
    CpuHarness h;
    h.load({0x43, 0x87, 0x02, 0x04, 0x80, 0xFE});  // ORL PCON,#2; INC A; SJMP $
    EXPECT_EQ(h.cpu.run(1'000'000'000), 1'000'000'000u);
    EXPECT_EQ(h.cpu.powerState(), Aduc842Cpu::PowerState::PowerDown);
    EXPECT_EQ(h.cpu.acc(), 0);
    h.cpu.reset();
    EXPECT_EQ(h.cpu.powerState(), Aduc842Cpu::PowerState::Running);
}

TEST(Line, MatchingRatesPassEveryByteAndDistantOnesGarble) {
    for (double ratio : {1.0, 1.04, 1.0 / 1.04}) {
        for (int b = 0; b < 256; ++b) ASSERT_EQ(garble(static_cast<uint8_t>(b), 9600.0 * ratio, 9600.0), b) << ratio;
    }
    // Sender twice as fast: the receiver sees data bits 2, 4, 6, then idle.
    EXPECT_EQ(garble(0x00, 19200, 9600), 0xF8);
    EXPECT_EQ(garble(0x55, 19200, 9600), 0xFF);
    // Sender half as fast: each data bit is read twice, the start bit once.
    EXPECT_EQ(garble(0x0F, 9600, 19200), 0xFE);
    EXPECT_EQ(garble(0xA3, 9600, 19200), 0x1E);
}

TEST(Line, CompatibilityFollowsTheStopBitMargin) {
    EXPECT_TRUE(bitRatesCompatible(9600, 9600));
    EXPECT_TRUE(bitRatesCompatible(9600, 9362.29));     // timer 1 at 2.097 MHz
    EXPECT_TRUE(bitRatesCompatible(115200, 114912.4));  // timer 3 at 16.78 MHz
    EXPECT_FALSE(bitRatesCompatible(9600, 9600 * 1.05));
    EXPECT_FALSE(bitRatesCompatible(9600 * 1.05, 9600));
    EXPECT_FALSE(bitRatesCompatible(9600, 19200));
    EXPECT_FALSE(bitRatesCompatible(9600, 0));
}

}  // namespace
