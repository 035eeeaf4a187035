// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/board/flash.h"
#include "sim/board/flash_file.h"

namespace korvel::sim {
namespace {

using Bytes = std::vector<uint8_t>;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvel_flash_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST(Flash, ProgrammingOnlyClearsBits) {
    Flash flash;
    ASSERT_TRUE(flash.ProgramBytes(0x100, Bytes{0xF0, 0x0F}));
    ASSERT_TRUE(flash.ProgramBytes(0x100, Bytes{0x3C, 0xFF}));
    EXPECT_EQ(flash.Program()[0x100], 0x30);
    EXPECT_EQ(flash.Program()[0x101], 0x0F);
    EXPECT_EQ(flash.ProgrammedBytes(), 2u);
    flash.EraseProgram();
    EXPECT_EQ(flash.ProgrammedBytes(), 0u);
}

TEST(Flash, RefusesBytesPastTheEndOfEachArray) {
    Flash flash;
    EXPECT_TRUE(flash.ProgramBytes(Flash::kProgramSize - 2, Bytes{1, 2}));
    EXPECT_FALSE(flash.ProgramBytes(Flash::kProgramSize - 1, Bytes{3, 4}));
    EXPECT_EQ(flash.Program().back(), 2);
    EXPECT_TRUE(flash.ProgramDataBytes(Flash::kDataSize - 1, Bytes{5}));
    EXPECT_FALSE(flash.ProgramDataBytes(Flash::kDataSize, Bytes{6}));
    EXPECT_EQ(flash.Data().back(), 5);
}

TEST(Flash, ErasesEachArrayOnItsOwn) {
    Flash flash;
    flash.ProgramBytes(0, Bytes{0});
    flash.ProgramDataBytes(0, Bytes{0});
    flash.EraseData();
    EXPECT_EQ(flash.Program()[0], 0);
    EXPECT_EQ(flash.Data()[0], 0xFF);
    flash.ProgramDataBytes(0, Bytes{0});
    flash.EraseProgram();
    EXPECT_EQ(flash.Program()[0], 0xFF);
    EXPECT_EQ(flash.Data()[0], 0);
}

using FlashFile = TempDir;

TEST_F(FlashFile, RoundTripsTheWholeImage) {
    Flash flash;
    flash.ProgramBytes(0x1234, Bytes{0x12, 0x34});
    flash.ProgramDataBytes(0xFFF, Bytes{0x5A});
    const FileStatus saved = SaveFlashFile(dir_ / "board.bin", flash);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(std::filesystem::file_size(dir_ / "board.bin"), Flash::kImageSize);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "board.bin.tmp"));
    Flash loaded;
    const FileStatus read = LoadFlashFile(dir_ / "board.bin", loaded);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(loaded, flash);
}

TEST_F(FlashFile, MissingFileIsAnErasedChip) {
    Flash flash;
    EXPECT_TRUE(LoadFlashFile(dir_ / "none.bin", flash));
    EXPECT_EQ(flash, Flash());
}

TEST_F(FlashFile, RefusesAFileOfAnotherSize) {
    std::ofstream(dir_ / "short.bin", std::ios::binary) << "not an image";
    Flash flash;
    flash.ProgramBytes(0, Bytes{0});
    const FileStatus read = LoadFlashFile(dir_ / "short.bin", flash);
    EXPECT_FALSE(read);
    EXPECT_NE(read.error().find("в нём 12 байт"), std::string::npos) << read.error();
    EXPECT_EQ(flash.Program()[0], 0);
}

TEST_F(FlashFile, ReportsAnUnwritablePlace) {
    const FileStatus saved = SaveFlashFile(dir_ / "missing-dir" / "board.bin", Flash());
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.error().empty());
}

}  // namespace
}  // namespace korvel::sim
