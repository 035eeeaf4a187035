// SPDX-License-Identifier: GPL-3.0-or-later
// The peer programs that SDCC's simulator s51 ran (tests/fixtures/cpu), run
// again under the debugger: one instruction at a time, and in budgeted
// stretches up to a breakpoint at the halt loop. Either way they must send
// and leave what s51 recorded.
#include <gtest/gtest.h>

#include "sim/debug/debugger.h"
#include "tests/cpu/peer_recordings.h"
#include "tests/debug/debug_fixture.h"

namespace {

using namespace korvel::sim::debug;
using korvel::test_support::ReadRamDump;
using korvel::test_support::ReadRecording;

std::string Fixture(const std::string& name) { return std::string(KORVEL_CPU_FIXTURES) + "/" + name; }

enum class Mode { Instructions, Stretches };

class PeerUnderDebugger : public ::testing::TestWithParam<std::tuple<const char*, Mode>> {};

TEST_P(PeerUnderDebugger, EndsAsS51Recorded) {
    const std::string name = std::get<0>(GetParam());
    const Mode mode = std::get<1>(GetParam());
    LoadedCpu board;
    ASSERT_TRUE(board.Load(Fixture(name + ".hex")));
    const auto halt = uint16_t(std::stoul(ReadRecording(Fixture(name + ".halt")), nullptr, 16));
    const std::string input = ReadRecording(Fixture(name + ".in"));
    const std::vector<uint8_t> ram = ReadRamDump(Fixture(name + ".iram"));
    ASSERT_EQ(ram.size(), 256u);

    Debugger d(board.cpu);
    std::string sent;
    d.SetUartOutput([&](uint8_t b) { sent += char(b); });
    const int bp = d.AddBreakpoint(halt, "halt");
    size_t delivered = 0;
    // Input goes in a frame apart, whenever the receiver is on and has room.
    const auto deliver = [&] {
        if (delivered < input.size() && (d.Read(Memory::Sfr, 0x98) & 0x11) == 0x10)
            board.cpu.receiveByte(uint8_t(input[delivered++]));
    };
    const uint64_t limit = 200'000'000;
    bool halted = false;
    while (!halted && d.Cycles() < limit) {
        const double rate = board.cpu.uartReceiveBitRate();
        const uint64_t frame = rate > 0 ? uint64_t(10 * board.cpu.coreClockHz() / rate) : 1000;
        if (mode == Mode::Stretches) {
            const Stop stop = d.Continue(frame);
            halted = stop.reason == StopReason::Breakpoint && stop.breakpoint == bp;
        } else {
            for (const uint64_t until = d.Cycles() + frame; !halted && d.Cycles() < until;)
                halted = d.StepInstruction().reason == StopReason::Breakpoint;
        }
        deliver();
    }
    ASSERT_TRUE(halted) << "did not reach the halt loop";
    EXPECT_EQ(d.Pc(), halt);
    EXPECT_EQ(delivered, input.size());
    EXPECT_EQ(sent, ReadRecording(Fixture(name + ".uart")));
    for (int a = 0; a < 256; ++a) EXPECT_EQ(d.Read(Memory::Iram, uint32_t(a)), ram[a]) << "internal RAM at " << a;
}

INSTANTIATE_TEST_SUITE_P(Sdcc, PeerUnderDebugger,
                         ::testing::Combine(::testing::Values("arith", "bits", "calls", "timers", "uart"),
                                            ::testing::Values(Mode::Instructions, Mode::Stretches)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Mode::Instructions ? "_stepi" : "_continue");
                         });

}  // namespace
