// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include "sim/board/rom_loader.h"
#include "tests/sim/board_harness.h"

namespace korvel::sim {
namespace {

using namespace std::chrono_literals;
using testing::BoardHost;
using testing::Bytes;
using testing::Packet;
using testing::ToBytes;
using testing::WithStandIn;

const SimTime kFrame9600 = FrameTime(UartFormat{});

// Instant mode keeps the same timing on its virtual clock, exactly.
TEST(VirtualTiming, LoneByteWaitsForTheLatencyTimer) {
    for (auto latency : {16ms, 2ms, 50ms}) {
        BoardHost host(WithStandIn());
        ASSERT_TRUE(host.board->SetLatencyTimer(latency));
        const SimTime opened = host.board->EventsOf(BoardEventKind::Open).back().at;
        host.Send(ToBytes("x"));
        ASSERT_EQ(host.Receive(1), ToBytes("x"));
        // The echo is home after two frames; it goes at the timer's first tick after that.
        const SimTime home = opened + 2 * kFrame9600;
        const SimTime tick = opened + latency * ((home - opened + latency - 1ns) / latency);
        EXPECT_EQ(host.board->Now(), tick) << latency.count();
    }
}

TEST(VirtualTiming, SixtyTwoBytesGoWithoutWaitingForTheTimer) {
    BoardHost host(WithStandIn());
    ASSERT_TRUE(host.board->SetLatencyTimer(255ms));
    const SimTime start = host.board->Now();
    host.Send(Bytes(62, 'a'));
    ASSERT_EQ(host.Receive(62).size(), 62u);
    EXPECT_EQ(host.board->Now(), start + 63 * kFrame9600);
}

TEST(VirtualTiming, IdentificationTakesItsWireTime) {
    BoardHost host;
    host.EnterLoader();
    const SimTime started = host.board->EventsOf(BoardEventKind::LoaderStarted).back().at;
    ASSERT_EQ(host.Receive(kIdentificationSize).size(), kIdentificationSize);
    EXPECT_GE(host.board->Now(), started + 25 * kFrame9600);
    EXPECT_LT(host.board->Now(), started + 25 * kFrame9600 + 16ms);
}

TEST(VirtualTiming, EraseTakesTheLoaderTime) {
    BoardOptions options;
    options.loaderTiming.eraseProgram = 300ms;
    BoardHost host(options);
    host.EnterLoader();
    host.Receive(kIdentificationSize);
    const SimTime sent = host.board->Now();
    EXPECT_EQ(host.Exchange(Packet(Bytes{'C'})), kLoaderAck);
    EXPECT_GE(host.board->Now(), sent + 6 * kFrame9600 + 300ms);
}

TEST(VirtualTiming, ReadTimeOutPassesOnTheBoardClockOnly) {
    BoardHost host;
    ASSERT_EQ(host.board->SetTimeouts(10'000, 500), HostStatus::Ok);
    const SimTime before = host.board->Now();
    const auto wallBefore = std::chrono::steady_clock::now();
    EXPECT_TRUE(host.Receive(1).empty());
    EXPECT_EQ(host.board->Now(), before + 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - wallBefore, 5s);
}

TEST(VirtualTiming, WriteTimeOutCutsALongWrite) {
    BoardHost host;
    ASSERT_EQ(host.board->SetTimeouts(500, 100), HostStatus::Ok);
    const Bytes block(1000, 'w');
    uint32_t written = 0;
    const SimTime before = host.board->Now();
    ASSERT_EQ(host.board->Write(block.data(), 1000, &written), HostStatus::Ok);
    // 128 bytes fit the transmit buffer; about 96 more go out in 100 ms.
    EXPECT_GT(written, 128u + 90u);
    EXPECT_LT(written, 128u + 100u);
    EXPECT_EQ(host.board->Now(), before + 100ms);
}

// Real time: lower bounds only, the machine may be busy.
BoardOptions RealTime() {
    BoardOptions options;
    options.timing = TimingMode::RealTime;
    return options;
}

TEST(RealTiming, BytesTakeTheirWireTime) {
    BoardHost host(WithStandIn(RealTime()));
    const auto start = std::chrono::steady_clock::now();
    host.Send(Bytes(20, 'r'));
    EXPECT_EQ(host.Receive(20).size(), 20u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 21 * kFrame9600);
}

TEST(RealTiming, IdentificationAndEraseTakeTheirTime) {
    BoardHost host(RealTime());
    host.EnterLoader();
    const auto released = host.board->EventsOf(BoardEventKind::LoaderStarted).back().wall;
    ASSERT_EQ(host.Receive(kIdentificationSize).size(), kIdentificationSize);
    EXPECT_GE(std::chrono::steady_clock::now() - released, 25 * kFrame9600);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(host.Exchange(Packet(Bytes{'C'})), kLoaderAck);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 6 * kFrame9600 + LoaderTiming{}.eraseProgram);
}

TEST(RealTiming, ChatterComesAtItsWireRate) {
    BoardHost host(RealTime());
    ASSERT_EQ(host.board->SetTimeouts(5000, 500), HostStatus::Ok);
    BoardFaults faults;
    faults.chatteringFirmware = true;
    const auto start = std::chrono::steady_clock::now();
    host.board->SetFaults(faults);
    EXPECT_EQ(host.Receive(40).size(), 40u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40 * kFrame9600);
}

TEST(RealTiming, ReadWaitsForItsTimeOut) {
    BoardHost host(RealTime());
    ASSERT_EQ(host.board->SetTimeouts(60, 500), HostStatus::Ok);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(host.Receive(1).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

}  // namespace
}  // namespace korvel::sim
