// SPDX-License-Identifier: GPL-3.0-or-later
// Real programs built with SDCC, run to their halt loop; what they sent over
// the UART and the internal RAM they leave must match SDCC's own simulator
// s51, recorded by scripts/record-cpu-fixtures.sh.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cpu/cpu_harness.h"
#include "tests/cpu/peer_recordings.h"

namespace {

using korvel::sim::Aduc842Cpu;

std::string fixture(const std::string& name) { return std::string(KORVEL_CPU_FIXTURES) + "/" + name; }

using korvel::test_support::ReadRamDump;
using korvel::test_support::ReadRecording;

class PeerProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(PeerProgram, SendsAndLeavesWhatS51Recorded) {
    const std::string name = GetParam();
    std::vector<uint8_t> flash(Aduc842Cpu::kFlashSize, 0xFF);
    ASSERT_TRUE(loadHex(fixture(name + ".hex"), flash));
    const auto halt = static_cast<uint16_t>(std::stoul(ReadRecording(fixture(name + ".halt")), nullptr, 16));
    const std::string expectedUart = ReadRecording(fixture(name + ".uart"));
    const std::vector<uint8_t> expectedRam = ReadRamDump(fixture(name + ".iram"));
    ASSERT_EQ(expectedRam.size(), 256u);
    const std::string input = ReadRecording(fixture(name + ".in"));  // empty when there is none

    Aduc842Cpu cpu(flash.data(), flash.size());
    std::string sent;
    cpu.setTransmitHandler([&](uint8_t b, double) { sent += static_cast<char>(b); });

    // Input arrives a frame apart, whenever the receiver is on and has room.
    size_t delivered = 0;
    const uint64_t limit = 200'000'000;
    while (cpu.pc() != halt && cpu.cycles() < limit) {
        const double rate = cpu.uartReceiveBitRate();
        cpu.run(rate > 0 ? static_cast<uint64_t>(10 * cpu.coreClockHz() / rate) : 1000);
        if (delivered < input.size() && (cpu.sfr(0x98) & 0x11) == 0x10)
            cpu.receiveByte(static_cast<uint8_t>(input[delivered++]));
    }
    ASSERT_EQ(cpu.pc(), halt) << "did not reach the halt loop";
    EXPECT_EQ(delivered, input.size());
    EXPECT_EQ(sent, expectedUart);
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(cpu.iram(static_cast<uint8_t>(a)), expectedRam[a]) << "internal RAM at 0x" << std::hex << a;
}

INSTANTIATE_TEST_SUITE_P(Sdcc, PeerProgram, ::testing::Values("arith", "bits", "calls", "timers", "uart"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
