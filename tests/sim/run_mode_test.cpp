// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "sim/board/banner_echo_program.h"
#include "tests/sim/board_harness.h"

namespace korvel::sim {
namespace {

using testing::BoardHost;
using testing::Bytes;
using testing::ToBytes;
using testing::WithStandIn;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(RunMode, BannerCountsProgrammedBytes) {
    Flash flash;
    EXPECT_EQ(BannerEchoProgram::Banner(flash), "Korvel virtual board: 0 bytes of program flash programmed\r\n");
    flash.ProgramBytes(0x10, Bytes{0x00, 0xFF, 0x7F});
    flash.ProgramDataBytes(0, Bytes{0x00});
    EXPECT_EQ(BannerEchoProgram::Banner(flash), "Korvel virtual board: 2 bytes of program flash programmed\r\n");
}

TEST(RunMode, OpeningShowsNothingAndEachResetSendsTheBanner) {
    BoardHost host(WithStandIn());
    Flash flash;
    flash.ProgramBytes(0, Bytes{0x02, 0x00, 0x03});
    host.board->SetFlash(flash);
    EXPECT_TRUE(host.Receive(10).empty());  // the power-on banner went before the port was open
    host.ResetIntoProgram();
    EXPECT_EQ(host.board->Chip(), ChipState::Program);
    EXPECT_EQ(Text(host.Receive(200)), "Korvel virtual board: 3 bytes of program flash programmed\r\n");
}

TEST(RunMode, EchoesAtWhateverSpeedTheHostUses) {
    for (uint32_t baud : {300u, 9600u, 115200u, 921600u}) {
        BoardHost host(WithStandIn());
        ASSERT_EQ(host.board->SetBaudRate(baud), HostStatus::Ok);
        ASSERT_EQ(host.board->SetDataCharacteristics(7, 2, 2), HostStatus::Ok);
        host.ResetIntoProgram();
        const std::string banner = BannerEchoProgram::Banner(Flash());
        EXPECT_EQ(Text(host.Receive(static_cast<uint32_t>(banner.size()))), banner) << baud;
        host.Send(ToBytes("Hello, board"));
        EXPECT_EQ(Text(host.Receive(100)), "Hello, board") << baud;
    }
}

TEST(RunMode, InstantModeLetsTheEchoComeHomeBeforeTheNextCall) {
    // Without that, the 9600 bit/s echo would reach a 115200 bit/s host garbled.
    BoardHost host(WithStandIn());
    host.Send(ToBytes("\x55"));
    ASSERT_EQ(host.board->SetBaudRate(115200), HostStatus::Ok);
    EXPECT_EQ(host.Receive(1), ToBytes("\x55"));
}

TEST(RunMode, ResetHeldStopsTheChip) {
    BoardHost host;
    host.board->SetDtr(true);
    EXPECT_EQ(host.board->Chip(), ChipState::Reset);
    host.Send(ToBytes("xyz"));
    EXPECT_TRUE(host.Receive(3).empty());
    EXPECT_EQ(host.board->BytesFromHost(), ToBytes("xyz"));  // on the wire, but nobody listened
}

}  // namespace
}  // namespace korvel::sim
