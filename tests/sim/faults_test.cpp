// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>

#include "sim/board/rom_loader.h"
#include "tests/sim/board_harness.h"

namespace korvel::sim {
namespace {

using testing::BoardHost;
using testing::Bytes;
using testing::Packet;
using testing::WritePacket;

const Bytes kErase = Packet(Bytes{'C'});

TEST(Faults, SilentLoaderSendsNothing) {
    BoardHost host;
    BoardFaults faults;
    faults.silentLoader = true;
    host.board->SetFaults(faults);
    host.EnterLoader();
    EXPECT_TRUE(host.Receive(kIdentificationSize).empty());
    EXPECT_EQ(host.Exchange(kErase), std::nullopt);
}

TEST(Faults, ShortIdentification) {
    BoardHost host;
    BoardFaults faults;
    faults.identificationLength = 24;
    host.board->SetFaults(faults);
    host.EnterLoader();
    const auto id = IdentificationBytes({});
    EXPECT_EQ(host.Receive(kIdentificationSize), Bytes(id.begin(), id.begin() + 24));
    EXPECT_EQ(host.Exchange(kErase), kLoaderAck);
}

TEST(Faults, ReplyOnTheKthPacket) {
    struct Case {
        std::optional<uint8_t> injected;
    };
    for (const Case c : {Case{kLoaderNak}, Case{0x42}, Case{std::nullopt}}) {
        BoardHost host;
        host.EnterLoader();
        host.Receive(kIdentificationSize);
        BoardFaults faults;
        faults.replies = {ReplyFault{2, c.injected}};
        host.board->SetFaults(faults);
        EXPECT_EQ(host.Exchange(WritePacket(0x10, {0x11})), kLoaderAck);
        EXPECT_EQ(host.Exchange(WritePacket(0x20, {0x22})), c.injected);
        EXPECT_EQ(host.Exchange(WritePacket(0x30, {0x33})), kLoaderAck);
        const auto program = host.board->GetFlash().Program();
        EXPECT_EQ(program[0x10], 0x11);
        EXPECT_EQ(program[0x20], 0xFF);  // not carried out
        EXPECT_EQ(program[0x30], 0x33);
    }
}

TEST(Faults, UnplugAfterKPacketsFailsEveryCall) {
    BoardHost host;
    host.EnterLoader();
    host.Receive(kIdentificationSize);
    BoardFaults faults;
    faults.unplugAfterPackets = 2;
    host.board->SetFaults(faults);
    EXPECT_EQ(host.Exchange(kErase), kLoaderAck);
    const Bytes write = WritePacket(0, {1});
    uint32_t done = 99;
    EXPECT_EQ(host.board->Write(write.data(), static_cast<uint32_t>(write.size()), &done), HostStatus::Ok);
    uint8_t byte = 0;
    EXPECT_EQ(host.board->Read(&byte, 1, &done), HostStatus::IoError);
    EXPECT_EQ(host.board->Write(write.data(), 1, &done), HostStatus::IoError);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(host.board->GetQueueStatus(&done), HostStatus::IoError);
    EXPECT_EQ(host.board->SetDtr(true), HostStatus::IoError);
    EXPECT_EQ(host.board->SetRts(true), HostStatus::IoError);
    EXPECT_EQ(host.board->SetBaudRate(9600), HostStatus::IoError);
    EXPECT_EQ(host.board->SetDataCharacteristics(8, 0, 0), HostStatus::IoError);
    EXPECT_EQ(host.board->SetFlowControl(0, 0, 0), HostStatus::IoError);
    EXPECT_EQ(host.board->SetTimeouts(500, 500), HostStatus::IoError);
    EXPECT_EQ(host.board->Purge(true, true), HostStatus::IoError);
    host.board->Close();
    EXPECT_EQ(host.board->Open(), HostStatus::NotFound);
}

TEST(Faults, UnplugAtOnce) {
    BoardHost host;
    BoardFaults faults;
    faults.unplugAfterPackets = 0;
    host.board->SetFaults(faults);
    uint32_t queued = 0;
    EXPECT_EQ(host.board->GetQueueStatus(&queued), HostStatus::IoError);
}

TEST(Faults, ChatteringFirmwareSendsOnlyAsTimePasses) {
    BoardHost host;
    BoardFaults faults;
    faults.chatteringFirmware = true;
    host.board->SetFaults(faults);
    uint32_t queued = 0;
    ASSERT_EQ(host.board->GetQueueStatus(&queued), HostStatus::Ok);
    EXPECT_EQ(queued, 0u);  // nobody waits for it, so instant mode lets no time run
    host.board->AdvanceBy(std::chrono::milliseconds(100));
    ASSERT_EQ(host.board->GetQueueStatus(&queued), HostStatus::Ok);
    EXPECT_GE(queued, 60u);  // at least a full packet of the 96 frames that fit
    EXPECT_LE(queued, 96u);
    const Bytes first = host.Receive(10);
    EXPECT_EQ(std::string(first.begin(), first.end()), "0123456789");
    // A read that waits lets it run for as long as it waits.
    const Bytes more = host.Receive(400);
    EXPECT_EQ(more.size(), 400u);
}

TEST(Faults, ChatterBeforeTheResetComesAheadOfTheIdentification) {
    BoardHost host;
    BoardFaults faults;
    faults.chatteringFirmware = true;
    host.board->SetFaults(faults);
    host.board->AdvanceBy(std::chrono::milliseconds(40));
    uint32_t queued = 0;
    host.board->GetQueueStatus(&queued);
    ASSERT_GT(queued, 0u);
    host.EnterLoader();
    const Bytes got = host.Receive(1000);
    ASSERT_GE(got.size(), queued + kIdentificationSize);
    const auto id = IdentificationBytes({});
    EXPECT_EQ(Bytes(got.end() - kIdentificationSize, got.end()), Bytes(id.begin(), id.end()));
    for (auto it = got.begin(); it != got.end() - kIdentificationSize; ++it) EXPECT_TRUE(std::isdigit(*it));
}

}  // namespace
}  // namespace korvel::sim
