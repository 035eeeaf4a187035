// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/board/rom_loader.h"
#include "tests/sim/board_harness.h"

namespace korvel::sim {
namespace {

using testing::BoardHost;
using testing::Packet;
using testing::WritePacket;

class Persistence : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("korvel_board_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // What survives is checked by the stand-in's count of programmed bytes.
        options_ = testing::WithStandIn();
        options_.flashFile = dir_ / "board.bin";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    BoardOptions options_;
};

Flash ProgramThreeBytes(const BoardOptions& options, bool resetAfterwards) {
    BoardHost host(options);
    host.EnterLoader();
    host.Receive(kIdentificationSize);
    EXPECT_EQ(host.Exchange(Packet({'C'})), kLoaderAck);
    EXPECT_EQ(host.Exchange(WritePacket(0x0000, {0x02, 0x00, 0x40})), kLoaderAck);
    if (resetAfterwards) {
        host.ResetIntoProgram();
        // On disk before the board goes away.
        auto again = Board::Create(options);
        EXPECT_TRUE(again) << again.error();
        if (again) {
            EXPECT_EQ(again.value()->GetFlash(), host.board->GetFlash());
        }
    }
    EXPECT_TRUE(host.board->FlashFileError().empty());
    return host.board->GetFlash();
}

TEST_F(Persistence, FirmwareSurvivesTheBoard) {
    for (bool reset : {true, false}) {
        std::filesystem::remove(options_.flashFile);
        const Flash programmed = ProgramThreeBytes(options_, reset);
        BoardHost host(options_);
        EXPECT_EQ(host.board->GetFlash(), programmed);
        host.ResetIntoProgram();
        const auto banner = host.Receive(200);
        EXPECT_EQ(std::string(banner.begin(), banner.end()),
                  "Korvel virtual board: 3 bytes of program flash programmed\r\n");
    }
}

// Two programs' boards on one file, as the window and korvel-cli share the
// user's: while one is connected the other is refused, naming the holder;
// once it lets go, the other connects and finds what was written.
TEST_F(Persistence, OneProgramAtATimeIsConnectedAndFindsTheOthersFlash) {
    options_.userProgram = {};
    auto first = Board::Create(options_);
    auto second = Board::Create(options_);
    ASSERT_TRUE(first && second);
    Board& a = *first.value();
    Board& b = *second.value();
    ASSERT_EQ(a.Open(), HostStatus::Ok);
    EXPECT_EQ(b.Open(), HostStatus::Busy);
    EXPECT_NE(b.FlashHolder().find("(PID " + std::to_string(::getpid()) + ")"), std::string::npos) << b.FlashHolder();
    EXPECT_FALSE(b.IsOpen());

    std::vector<uint8_t> image(a.GetFlash().Image().begin(), a.GetFlash().Image().end());
    image[0] = 0x80;  // SJMP $
    image[1] = 0xFE;
    Flash programmed;
    ASSERT_TRUE(programmed.SetImage(image));
    a.SetFlash(programmed);
    a.Close();

    ASSERT_EQ(b.Open(), HostStatus::Ok);
    EXPECT_EQ(b.GetFlash(), programmed);
    EXPECT_EQ(a.Open(), HostStatus::Busy);
    b.Close();
    EXPECT_EQ(a.Open(), HostStatus::Ok);
    EXPECT_EQ(a.GetFlash(), programmed);
    a.Close();
}

TEST_F(Persistence, RefusedPacketsLeaveTheFileAlone) {
    BoardHost host(options_);
    host.EnterLoader();
    host.Receive(kIdentificationSize);
    ASSERT_EQ(host.Exchange(Packet({'X'})), kLoaderNak);
    EXPECT_FALSE(std::filesystem::exists(options_.flashFile));
}

TEST_F(Persistence, AFileOfTheWrongSizeIsRefused) {
    std::ofstream(options_.flashFile, std::ios::binary) << "junk";
    const auto refused = Board::Create(options_);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error().find(options_.flashFile.string()), std::string::npos) << refused.error();
}

TEST_F(Persistence, AFailedSaveIsReportedOnceAndNotFatal) {
    // The folder goes away after the board has checked it.
    std::filesystem::create_directory(dir_ / "gone");
    options_.flashFile = dir_ / "gone" / "board.bin";
    BoardHost host(options_);
    // Disconnected, so that no lock file beside it keeps the folder (Windows).
    host.board->Close();
    std::filesystem::remove_all(dir_ / "gone");
    ASSERT_EQ(host.board->Open(), HostStatus::Ok);
    ASSERT_EQ(host.board->SetBaudRate(9600), HostStatus::Ok);
    ASSERT_EQ(host.board->SetTimeouts(500, 500), HostStatus::Ok);
    host.EnterLoader();
    host.Receive(kIdentificationSize);
    EXPECT_EQ(host.Exchange(Packet({'C'})), kLoaderAck);
    host.ResetIntoProgram();
    EXPECT_EQ(host.board->TakeFlashFileError(), "Виртуальный стенд: не получается сохранить память в файл '" +
                                                    options_.flashFile.string() + "': папка не существует");
    EXPECT_EQ(host.board->TakeFlashFileError(), "");
    EXPECT_EQ(host.board->Chip(), ChipState::Program);
}

}  // namespace
}  // namespace korvel::sim
