// SPDX-License-Identifier: GPL-3.0-or-later
// The board around the chip's own peripherals: the data Flash/EE is the
// board's data memory, kept in the flash file; pins pulled low from outside
// reach the firmware; what the model lacks is noted once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/sim/board_harness.h"
#include "tests/sim/firmware_images.h"

namespace korvel::sim {
namespace {

using testing::BoardHost;

Flash ChipFirmware(const std::string& name) {
    const programmer::HexFile file = programmer::ReadHexFile(std::string(KORVEL_CHIP_FIXTURES) + "/" + name + ".hex");
    EXPECT_TRUE(file.ok()) << file.error();
    return testing::FlashOf(file.value());
}

std::string Line(BoardHost& host, uint32_t size) {
    const auto bytes = host.Receive(size);
    return {bytes.begin(), bytes.end()};
}

TEST(ChipBoard, DataFlashSurvivesAResetAndANewRunOnTheSameFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvel_chip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    BoardOptions options;
    options.flashFile = dir / "board.bin";
    {
        BoardHost host(options);
        host.board->SetFlash(ChipFirmware("dataflash"));
        host.ResetIntoProgram();
        EXPECT_EQ(Line(host, 10), "SAVED 00\r\n");
        host.ResetIntoProgram();
        EXPECT_EQ(Line(host, 9), "KEPT 01\r\n");
        EXPECT_EQ(host.board->GetFlash().Data()[20], 0x5A);
    }
    {
        // A new board runs the firmware once at power-on, before anyone looks.
        BoardHost host(options);
        host.ResetIntoProgram();
        EXPECT_EQ(Line(host, 9), "KEPT 03\r\n");
    }
    std::filesystem::remove_all(dir);
}

TEST(ChipBoard, PinPulledLowIsReadByTheFirmwareAndShownOnItsPort) {
    BoardHost host;
    host.board->SetFlash(ChipFirmware("ports"));
    host.ResetIntoProgram();
    host.board->AdvanceBy(std::chrono::milliseconds(10));
    ASSERT_TRUE(host.board->View());
    EXPECT_EQ(host.board->View()->pins[2], 0xFF);
    host.board->SetPinsPulledLow(3, 0x04);
    host.board->AdvanceBy(std::chrono::milliseconds(10));
    EXPECT_EQ(host.board->View()->pins[2], 0xFB);
    EXPECT_EQ(host.board->View()->pins[0], 0xFE);  // one falling edge on INT0
    EXPECT_EQ(Line(host, 1), "!");
    EXPECT_TRUE(host.board->NotModelled().empty());
}

}  // namespace
}  // namespace korvel::sim
