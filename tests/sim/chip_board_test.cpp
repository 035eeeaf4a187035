// SPDX-License-Identifier: GPL-3.0-or-later
// The board around the chip's own peripherals: the data Flash/EE is the
// board's data memory, kept in the flash file; pins pulled low from outside
// reach the firmware; what the model lacks is noted once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "sim/cpu/aduc842_cpu.h"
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

// A debugger holds the processor: the board's clock goes on, the program
// does not; let go, it goes on from there without catching up the pause.
TEST(ChipBoard, HeldProcessorStaysStillAndResumesWithoutCatchingUp) {
    BoardHost host;
    host.board->SetFlash(ChipFirmware("ports"));
    host.ResetIntoProgram();
    uint64_t cycles = 0;
    const auto read = [&](Aduc842Cpu& cpu) { cycles = cpu.cycles(); };
    EXPECT_FALSE(host.board->StepHeldProcessor(read)) << "only a held processor is lent";

    host.board->HoldProcessor(true);
    ASSERT_TRUE(host.board->StepHeldProcessor(read));
    const uint64_t held = cycles;
    host.board->AdvanceBy(std::chrono::milliseconds(100));
    ASSERT_TRUE(host.board->StepHeldProcessor(read));
    EXPECT_EQ(cycles, held);
    ASSERT_TRUE(host.board->StepHeldProcessor([](Aduc842Cpu& cpu) { cpu.run(1000); }));
    ASSERT_TRUE(host.board->StepHeldProcessor(read));
    EXPECT_GE(cycles, held + 1000);

    host.board->HoldProcessor(false);
    const uint64_t released = cycles;
    host.board->AdvanceBy(std::chrono::milliseconds(10));
    host.board->HoldProcessor(true);
    ASSERT_TRUE(host.board->StepHeldProcessor(read));
    const double ran = static_cast<double>(cycles - released) / host.board->View()->coreClockHz;
    EXPECT_GT(ran, 0.005);
    EXPECT_LT(ran, 0.02) << "the 100 ms held are not caught up";
}

}  // namespace
}  // namespace korvel::sim
