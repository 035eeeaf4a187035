// SPDX-License-Identifier: GPL-3.0-or-later
// The ADuC842's own peripherals, each driven by a small SDCC firmware whose
// expected output follows from the datasheet's figures: converter codes of
// known voltages and conversion times, the time interval counter's
// intervals, the watchdog's time-out, SPI transfer time, UART mode 2 rate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpu/cpu_harness.h"

namespace {

using korvel::sim::Aduc842Cpu;

constexpr double kResetClock = 2097152.0;  // core clock after reset

// A firmware from tests/fixtures/chip on its own processor, with what it
// sends and the simulated time each byte finished.
struct Firmware {
    std::vector<uint8_t> flash = std::vector<uint8_t>(Aduc842Cpu::kFlashSize, 0xFF);
    Aduc842Cpu cpu{flash.data(), flash.size()};
    std::string out;
    std::vector<double> at;
    std::vector<double> rates;

    explicit Firmware(const std::string& name) {
        EXPECT_TRUE(loadHex(std::string(KORVEL_CHIP_FIXTURES) + "/" + name + ".hex", flash)) << name;
        cpu.powerOn();
        cpu.setTransmitHandler([this](uint8_t b, double rate) {
            out += static_cast<char>(b);
            at.push_back(cpu.simulatedSeconds());
            rates.push_back(rate);
        });
    }
    // Runs in 1 ms steps until `text` has been sent, for at most `seconds`.
    bool runUntil(const std::string& text, double seconds = 5.0) {
        for (double t = 0; t < seconds && out.find(text) == std::string::npos; t += 1e-3) cpu.runFor(1e-3);
        return out.find(text) != std::string::npos;
    }
    double timeOf(const std::string& text) const { return at.at(out.find(text)); }
    unsigned hexAfter(const std::string& key) const {
        const auto p = out.find(key);
        return p == std::string::npos ? ~0u
                                      : static_cast<unsigned>(std::stoul(out.substr(p + key.size(), 4), nullptr, 16));
    }
};

TEST(Adc, ConvertsKnownVoltagesIdeallyInTheDatasheetsTime) {
    Firmware fw("adc");
    fw.cpu.setAdcInput(3, 1.0);  // 4096 x 1.0 / 2.5 = 1638.4: 0x666
    fw.cpu.setAdcInput(5, 3.0);  // above the reference: clipped to 0xFFF
    ASSERT_TRUE(fw.runUntil("C5=")) << fw.out;
    fw.cpu.runFor(0.02);  // the rest of the line
    EXPECT_NE(fw.out.find("C3=3666"), std::string::npos) << fw.out;
    // (1 sync + 4 acquisition + 15 conversion) ADC clocks of 32 core clocks,
    // plus the few cycles of the polling loop around it.
    const unsigned t = fw.hexAfter("T=");
    EXPECT_GE(t, 640u);
    EXPECT_LE(t, 660u);
    EXPECT_NE(fw.out.find("C8=8429"), std::string::npos) << "temperature channel at 25 C: 0.65 V\n" << fw.out;
    EXPECT_NE(fw.out.find("C9=9400"), std::string::npos) << "DAC 0 at 0x400 of 0..Vref\n" << fw.out;
    EXPECT_NE(fw.out.find("I=4 C5=5FFF"), std::string::npos) << fw.out;
    EXPECT_NEAR(fw.cpu.dacVolts(0), 0.625, 1e-9);
}

// RNG0/RNG1 clear: 0..VREF (2.5 V); set: 0..AVDD (5 V). The converter reads
// each output against its 2.5 V reference and clips above it.
TEST(Dac, RangeBitsSelectVrefWhenClearAndSupplyWhenSet) {
    Firmware fw("dac");
    ASSERT_TRUE(fw.runUntil("END", 2.0)) << fw.out;
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"R=1F D=0400 A=9400 B=A400", "both 0..VREF: a quarter scale is 0.625 V"},
        {"R=1F D=0800 A=9800 B=A800", "both 0..VREF: half scale is 1.25 V"},
        {"R=1F D=0FFF A=9FFF B=AFFF", "both 0..VREF: full scale"},
        {"R=3F D=0400 A=9800 B=A400", "DAC 0 on 0..AVDD: 1.25 V"},
        {"R=3F D=0800 A=9FFF B=A800", "DAC 0 on 0..AVDD: 2.5 V, the converter's top"},
        {"R=5F D=0400 A=9400 B=A800", "DAC 1 on 0..AVDD: 1.25 V"},
        {"R=5F D=0FFF A=9FFF B=AFFF", "DAC 1 on 0..AVDD: clipped"},
        {"R=7F D=0400 A=9800 B=A800", "both 0..AVDD"},
        {"R=7F D=0800 A=9FFF B=AFFF", "both 0..AVDD: clipped"},
    };
    for (const auto& c : cases) EXPECT_NE(fw.out.find(c.line), std::string::npos) << c.why << "\n" << fw.out;
    // The last setting left: both on 0..AVDD at full scale.
    EXPECT_NEAR(fw.cpu.dacVolts(0), 5.0 * 4095 / 4096, 1e-9);
    EXPECT_NEAR(fw.cpu.dacVolts(1), 5.0 * 4095 / 4096, 1e-9);
}

TEST(TimeIntervalCounter, InterruptsEveryIntervalAndWakesFromPowerDown) {
    Firmware fw("tic");
    ASSERT_TRUE(fw.runUntil("\r\n", 5.0)) << fw.out;
    // Four 32/128 s intervals, then the one second one that ends the power-down.
    ASSERT_EQ(fw.out.substr(0, 6), "iiiiiW") << fw.out;
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(fw.at[i] - fw.at[i - 1], 0.25, 0.0025);
    EXPECT_NEAR(fw.at[4] - fw.at[3], 1.0, 0.01);
    EXPECT_NE(fw.out.find(" S=02"), std::string::npos) << fw.out;
}

TEST(Watchdog, ResetsThePartAfterItsTimeOutWithWdsSet) {
    Firmware fw("watchdog");
    ASSERT_TRUE(fw.runUntil("WDS=0\r\n", 1.0)) << fw.out;
    const double startup = fw.at[0];  // reset to the first byte out
    ASSERT_TRUE(fw.runUntil("WDS=1", 1.0)) << fw.out;
    EXPECT_EQ(fw.cpu.watchdogResets(), 1u);
    // PRE = 3: 2^3 x 15.625 ms = 125 ms from the enabling write.
    const double timeout = fw.timeOf("WDS=1") - fw.timeOf("\r\n") - startup;
    EXPECT_NEAR(timeout, 0.125, 0.00125);
}

TEST(SerialInterfaces, SpiShiftsTheInputInAndI2cAddressIsNotAcknowledged) {
    Firmware fw("spi");
    fw.cpu.setSpiInput(0x3C);
    ASSERT_TRUE(fw.runUntil("\r\n", 1.0)) << fw.out;
    EXPECT_EQ(fw.out.substr(0, 4), "S=3C") << fw.out;
    const unsigned t = fw.hexAfter("T=");  // 8 bits at core clock / 16
    EXPECT_GE(t, 128u);
    EXPECT_LE(t, 140u);
    EXPECT_NE(fw.out.find("A=1"), std::string::npos) << fw.out;
}

TEST(Uart, ModeTwoRunsAtCoreClockOver32Or16WithSmod) {
    Firmware fw("uart2");
    ASSERT_TRUE(fw.runUntil("M2S", 0.1)) << fw.out;
    EXPECT_DOUBLE_EQ(fw.rates[0], kResetClock / 32);
    EXPECT_DOUBLE_EQ(fw.rates[2], kResetClock / 16);
    // Eleven bits at that rate: the next byte, written during the stop bit,
    // follows it at once (each seen at the end of the instruction it ends in).
    const double frame = 11 / (kResetClock / 32);
    EXPECT_GE(fw.at[1] - fw.at[0], frame - 4 / kResetClock);
    EXPECT_LE(fw.at[1] - fw.at[0], frame + 40 / kResetClock);
}

TEST(Ports, PinsPulledLowAreReadAndInt0TakesTheFallingEdge) {
    Firmware fw("ports");
    fw.cpu.runFor(0.01);
    EXPECT_EQ(fw.cpu.pins(2), 0xFF);
    fw.cpu.setPinsPulledLow(3, 0x04);
    ASSERT_TRUE(fw.runUntil("!", 0.1));
    EXPECT_EQ(fw.cpu.pins(2), 0xFB);
    EXPECT_EQ(fw.cpu.pins(0), 0xFE);
    fw.cpu.setPinsPulledLow(3, 0);
    fw.cpu.runFor(0.01);
    EXPECT_EQ(fw.cpu.pins(2), 0xFF);
    EXPECT_EQ(fw.out, "!");
}

TEST(DataFlash, PageSurvivesAResetOfThePart) {
    Firmware fw("dataflash");
    ASSERT_TRUE(fw.runUntil("\r\n", 1.0));
    EXPECT_EQ(fw.out, "SAVED 00\r\n");
    EXPECT_EQ(fw.cpu.dataFlash()[20], 0x5A);
    fw.out.clear();
    fw.cpu.reset();
    ASSERT_TRUE(fw.runUntil("\r\n", 1.0));
    EXPECT_EQ(fw.out, "KEPT 01\r\n");
}

}  // namespace

namespace {

TEST(Watchdog, WdconChangesOnlyRightAfterWdwrAndInterruptsInWdirMode) {
    CpuHarness h;
    h.load({0x80, 0xFE});                            // SJMP $
    h.load({0x75, 0x30, 0x01, 0x80, 0xFE}, 0x005B);  // watchdog: MOV 30h,#1; SJMP $
    h.cpu.setSfr(0xC0, 0x0A);                        // without WDWR: refused
    EXPECT_EQ(h.cpu.sfr(0xC0), 0x10);
    h.cpu.setSfr(0xC0, 0x01);  // SETB WDWR
    h.cpu.run(8);              // too late for the next write
    h.cpu.setSfr(0xC0, 0x0A);
    EXPECT_EQ(h.cpu.sfr(0xC0), 0x10);
    h.cpu.setSfr(0xC0, 0x01);
    h.cpu.setSfr(0xC0, 0x0A);  // PRE = 0: 15.625 ms, interrupt, enabled; EA stays clear
    EXPECT_EQ(h.cpu.sfr(0xC0), 0x0A);
    h.cpu.runFor(0.015);
    EXPECT_EQ(h.cpu.iram(0x30), 0);
    h.cpu.runFor(0.001);
    EXPECT_EQ(h.cpu.iram(0x30), 1);
    EXPECT_TRUE(h.cpu.sfr(0xC0) & 0x04);  // WDS
    EXPECT_EQ(h.cpu.watchdogResets(), 0u);
}

TEST(PowerSupplyMonitor, InterruptsOnlyWhenTheSupplyDrops) {
    CpuHarness h;
    h.load({0x80, 0xFE});
    h.load({0x75, 0x30, 0x01, 0x80, 0xFE}, 0x0043);
    h.cpu.setSfr(0xA9, 0xA2);  // EPSM
    h.cpu.setSfr(0xA8, 0x80);  // EA
    h.cpu.setSfr(0xDF, 0xDF);  // PSMEN
    h.cpu.runFor(0.001);
    EXPECT_EQ(h.cpu.iram(0x30), 0);
    EXPECT_TRUE(h.cpu.sfr(0xDF) & 0x40);  // CMPD: supply above the trip point
    h.cpu.setSupplyLow(true);
    h.cpu.runFor(0.001);
    EXPECT_EQ(h.cpu.iram(0x30), 1);
    EXPECT_FALSE(h.cpu.sfr(0xDF) & 0x40);
}

TEST(NotModelled, EachFeatureIsToldOnce) {
    CpuHarness h;
    std::vector<std::string> notes;
    h.cpu.setNotModelledHandler([&](const char* what) { notes.push_back(what); });
    h.cpu.setSfr(0xEF, 0x80);
    h.cpu.setSfr(0xD8, 0x60);  // DMA with continuous conversions
    h.cpu.setSfr(0xD8, 0x00);
    h.cpu.setSfr(0xD8, 0x60);
    h.cpu.setSfr(0xF8, 0x20);  // SPI as a slave
    EXPECT_EQ(notes, (std::vector<std::string>{"режим DMA АЦП", "SPI в режиме ведомого"}));
}

}  // namespace

namespace {

TEST(Ports, P1ReadsItsVoltageAsADigitalInputOnceItsLatchIsZero) {
    CpuHarness h;
    h.load({0x80, 0xFE});
    EXPECT_EQ(h.cpu.pins(1), 0xFF);  // analog inputs after reset
    h.cpu.setSfr(0x90, 0x00);
    EXPECT_EQ(h.cpu.sfr(0x90), 0x00);  // nothing on the pins: 0 V
    h.cpu.setAdcInput(3, 2.5);
    h.cpu.setAdcInput(4, 1.0);
    EXPECT_EQ(h.cpu.sfr(0x90), 0x08);
    h.cpu.setPinsPulledLow(1, 0x08);
    EXPECT_EQ(h.cpu.sfr(0x90), 0x00);
}

}  // namespace
