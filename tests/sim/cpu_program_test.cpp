// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/board/cpu_program.h"
#include "tests/sim/firmware_images.h"

namespace korvel::sim {
namespace {

using namespace std::chrono_literals;
using testing::FlashWith;
using testing::HelloFlash;
using testing::kHelloBitRate;
using testing::kHelloGreeting;

struct Sent {
    uint8_t byte;
    SimTime start;
    UartFormat format;
};

class RecordingTx final : public UartTx {
public:
    void Send(uint8_t, SimTime) override { ADD_FAILURE() << "the model gives every frame its own format"; }
    void Send(uint8_t byte, SimTime at, const UartFormat& format) override { sent.push_back({byte, at, format}); }
    SimTime FreeAt() const override { return {}; }

    std::string Text() const {
        std::string text;
        for (const Sent& s : sent) text += static_cast<char>(s.byte);
        return text;
    }

    std::vector<Sent> sent;
};

// Advances the program as the board does: at each wake it asks for.
void RunAsTheBoardDoes(CpuProgram& program, SimTime until, UartTx& tx) {
    for (auto wake = program.NextWake({}); wake && *wake <= until; wake = program.NextWake({}))
        program.Advance(*wake, tx);
}

constexpr SimTime kResetAt = 5s;

TEST(CpuProgram, TheGreetingGoesBackToBackAtTheFirmwaresOwnRate) {
    const Flash flash = HelloFlash();
    CpuProgram program;
    RecordingTx tx;
    program.Reset(flash, kResetAt, tx);
    RunAsTheBoardDoes(program, kResetAt + 100ms, tx);
    ASSERT_EQ(tx.Text(), kHelloGreeting);
    const SimTime frame = FrameTime(tx.sent[0].format);
    for (size_t i = 0; i < tx.sent.size(); ++i) {
        EXPECT_NEAR(tx.sent[i].format.baud, kHelloBitRate, 0.01) << i;
        EXPECT_EQ(tx.sent[i].format.parity, Parity::None);
        if (i == 0) continue;
        // The firmware refills SBUF within a few cycles of TI.
        const SimTime gap = tx.sent[i].start - tx.sent[i - 1].start;
        EXPECT_GE(gap, frame - 1us) << i;
        EXPECT_LE(gap, frame + 20us) << i;
    }
    EXPECT_GT(tx.sent[0].start, kResetAt);
    EXPECT_LT(tx.sent[0].start, kResetAt + 1ms);
}

TEST(CpuProgram, HowTheBoardStepsItChangesNothing) {
    const Flash flash = HelloFlash();
    CpuProgram stepped;
    CpuProgram atOnce;
    RecordingTx steppedTx;
    RecordingTx atOnceTx;
    stepped.Reset(flash, kResetAt, steppedTx);
    atOnce.Reset(flash, kResetAt, atOnceTx);
    RunAsTheBoardDoes(stepped, kResetAt + 50ms, steppedTx);
    atOnce.Advance(kResetAt + 50ms, atOnceTx);
    ASSERT_EQ(steppedTx.sent.size(), atOnceTx.sent.size());
    for (size_t i = 0; i < steppedTx.sent.size(); ++i) EXPECT_EQ(steppedTx.sent[i].start, atOnceTx.sent[i].start) << i;
}

TEST(CpuProgram, AByteIsTakenAtItsArrivalAndEchoedRightAfter) {
    CpuProgram program;
    RecordingTx tx;
    program.Reset(HelloFlash(), kResetAt, tx);
    RunAsTheBoardDoes(program, kResetAt + 100ms, tx);
    tx.sent.clear();
    const SimTime arrival = kResetAt + 200ms;  // later than the program's next wake
    program.Receive(WireByte{'x'}, arrival, tx);
    EXPECT_GE(program.Now(), arrival);
    program.Advance(arrival + 10ms, tx);
    ASSERT_EQ(tx.Text(), "x");
    EXPECT_GE(tx.sent[0].start, arrival);
    EXPECT_LT(tx.sent[0].start, arrival + 100us);
}

TEST(CpuProgram, TheReceiverRateIsTheFirmwares) {
    CpuProgram program;
    RecordingTx tx;
    UartFormat host;
    program.Reset(HelloFlash(), {}, tx);
    EXPECT_EQ(program.Format(host).baud, 0.0);  // mode 0 after reset: a shift register, no UART
    program.Advance(1ms, tx);
    EXPECT_NEAR(program.Format(host).baud, kHelloBitRate, 0.01);
    EXPECT_EQ(program.Format(host).dataBits, 8);
}

TEST(CpuProgram, SkippingPausesTheProgramWithoutRunningIt) {
    CpuProgram program;
    RecordingTx tx;
    program.Reset(FlashWith(testing::kEndlessLoop), {}, tx);
    program.Advance(10ms, tx);
    const uint64_t cycles = program.Cpu().cycles();
    program.SkipTo(10s);
    EXPECT_EQ(program.Now(), 10s);
    EXPECT_EQ(program.Cpu().cycles(), cycles);
    program.Advance(10s + 10ms, tx);
    EXPECT_NEAR(static_cast<double>(program.Cpu().cycles() - cycles), 20972.0, 4.0);
    program.SkipTo(1s);  // never backwards
    EXPECT_GE(program.Now(), 10s + 10ms);
}

}  // namespace
}  // namespace korvel::sim
