// SPDX-License-Identifier: GPL-3.0-or-later
// "Сохранить" and "Очистить" of the terminal menu: the saved file byte for
// byte, the failures that must leave an existing file whole, and clearing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "tests/app/terminal_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"
#include "text/format.h"

namespace korvel::app::testing {
namespace {

namespace fs = std::filesystem;

using korvel::test_support::FileSizeLimit;
using korvel::test_support::ReadFile;
using korvel::test_support::TempDir;
using korvel::test_support::WriteFile;

class TerminalSaving : public TerminalWithBoard {
protected:
    void SetUp() override {
        TerminalWithBoard::SetUp();
        ASSERT_FALSE(dir.Path().empty());
    }

    // Chooses "Сохранить" and answers the dialog with `path`.
    void SaveAs(const fs::path& path) {
        ui.fileAnswers.push_back(path.string());
        ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalSave));
        ASSERT_EQ(ui.FileDialogsRun().back(), Cid::KVSaveDialogTerminal);
    }

    TempDir dir;
};

struct SaveCase {
    const char* name;
    bool binary;
    bool cp866;
    std::string received;  // bytes from the board
    std::string saved;     // bytes in the file
};

class TerminalSaveBytes : public TerminalSaving, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(TerminalSaveBytes, WritesTheTextAsWindows1251WithCrLf) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ChooseMarks(window, c.binary, c.cp866));
    if (!c.received.empty()) Receive(c.received);
    const fs::path target = dir.Path() / "terminal.txt";
    WriteFile(target, "an older, longer file\r\n");  // replaced whole, never merged

    SaveAs(target);

    EXPECT_EQ(ReadFile(target), c.saved);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"terminal.txt"});
    EXPECT_TRUE(NewLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalSaveBytes,
    ::testing::Values(SaveCase{"CrBeforeLfStays", false, false, "OK\r\n", Bytes({0x4F, 0x4B, 0x0D, 0x0D, 0x0A})},
                      SaveCase{"LoneLfBecomesCrLf", false, false, "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
                      SaveCase{"CyrillicAsWindows1251", false, false, Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0xA8}),
                               Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0xA8})},
                      SaveCase{"Cp866ReceivedSavedAsWindows1251", false, true, Bytes({0x8F, 0xE0, 0xA8}),
                               Bytes({0xCF, 0xF0, 0xE8})},
                      SaveCase{"BinaryAsShown", true, false, Bytes({0x00, 0x7F, 0xFF, 0x0A}), "00 7f ff 0a "},
                      SaveCase{"EmptyTerminalGivesEmptyFile", false, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalSaving, CancelledDialogDoesNothing) {
    Receive("data");
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalSave));
    EXPECT_EQ(ui.FileDialogsRun(), std::vector<Cid>{Cid::KVSaveDialogTerminal});
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_TRUE(NewLog().empty());
}

TEST_F(TerminalSaving, OpenFailureLogsTheWholePathAndLeavesNoFile) {
    Receive("data");
    const fs::path target = dir.Path() / "no such folder" / "terminal.txt";
    SaveAs(target);
    EXPECT_EQ(NewLog(), std::vector<std::string>{korvel::text::Format("Не получается открыть файл '%s' для записи.",
                                                                      korvel::platform::PathToUtf8(target).c_str())});
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_EQ(ui.TerminalText(), "data");
}

TEST_F(TerminalSaving, ReadOnlyTargetSurvives) {
    Receive("new");
    const fs::path target = dir.Path() / "keep.txt";
    WriteFile(target, "precious");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    SaveAs(target);
    EXPECT_EQ(NewLog(), std::vector<std::string>{korvel::text::Format("Не получается открыть файл '%s' для записи.",
                                                                      korvel::platform::PathToUtf8(target).c_str())});
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.txt"});
}

TEST_F(TerminalSaving, ReplacesTheOldFileWholeAndKeepsItsRights) {
    if (korvel::test_support::kOnWindows) GTEST_SKIP() << "Windows files have no access bits but read-only";
    // The new file takes the name in one step: whoever holds the old file
    // (here a second link) still sees it complete, never a half-written one.
    Receive("new text\n");
    const fs::path target = dir.Path() / "log.txt";
    const fs::path holder = dir.Path() / "held.txt";
    WriteFile(target, "old text\r\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(target, holder);

    SaveAs(target);

    EXPECT_EQ(ReadFile(target), "new text\r\n");
    EXPECT_EQ(ReadFile(holder), "old text\r\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"held.txt", "log.txt"}));
    EXPECT_TRUE(NewLog().empty());
}

TEST_F(TerminalSaving, FailedWriteIsLoggedAndTheOldFileSurvives) {
    if (!FileSizeLimit::kAvailable) GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
    for (int i = 0; i < 40; ++i) Receive(std::string(4000, static_cast<char>('a' + i % 26)) + "\n");
    const fs::path target = dir.Path() / "big.txt";
    WriteFile(target, "old text\r\n");
    {
        FileSizeLimit limit(16 * 1024);  // as a full disk would
        SaveAs(target);
    }
    EXPECT_EQ(NewLog(), std::vector<std::string>{korvel::text::Format("Не получается записать файл '%s'.",
                                                                      korvel::platform::PathToUtf8(target).c_str())});
    EXPECT_EQ(ReadFile(target), "old text\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.txt"});
}

TEST(TerminalSavingWhileStreaming, LosesNoByteAndSavesTheTextAsItStood) {
#if defined(__SANITIZE_ADDRESS__)
    // The board is simulated in real time at 3 Mbit/s: a sanitizer's build
    // simulates it slower than the wire runs, and it could never catch up.
    GTEST_SKIP() << "real-time stream too fast for a sanitizer's build";
#endif
    // The same under Wine on a shared build machine: the wine-hosted build falls behind the wire.
    if (korvel::test_support::kOnWindows) GTEST_SKIP() << "real-time stream too fast for the build under Wine";
    // The board sends "0123456789" back to back at 3 Mbit/s (about 300 kB/s)
    // in real time while a long terminal is saved; its 64 KiB receive queue
    // fills in about 0.2 s.
    korvel::sim::SimulatorOptions options;
    options.timing = korvel::sim::TimingMode::RealTime;
    const auto board = korvel::sim::EnableSimulator(options).value().board;
    ASSERT_TRUE(board);
    HeadlessWindow window;
    HeadlessUi& ui = window.Ui();
    window.Form().BaudRate = 3'000'000;
    window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
    ASSERT_TRUE(window.Form().Device);
    // What a long session left on screen, ending where the board starts again.
    std::string digits;
    for (int i = 0; i < 100'000; ++i) digits += static_cast<char>('0' + i % 10);
    for (int i = 0; i < 240; ++i) ui.AppendTerminalText(digits, true);
    const size_t before = ui.TerminalText().size();
    korvel::sim::BoardFaults faults;
    faults.chatteringFirmware = true;
    board->SetFaults(faults);

    TempDir dir;
    const fs::path target = dir.Path() / "long.txt";
    window.Form().SaveTerminal(target.string());
    window.Tick();

    EXPECT_EQ(board->LostBytes(), 0u);
    const std::string text = ui.TerminalText();
    ASSERT_GT(text.size(), before);
    size_t breaks = 0;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] != static_cast<char>('0' + (text[i - 1] - '0' + 1) % 10)) ++breaks;
    EXPECT_EQ(breaks, 0u) << "bytes missing or out of order";
    // The file holds the text as it stood when the save began; what came
    // meanwhile is on screen, for the next save.
    const std::string saved = ReadFile(target);
    EXPECT_EQ(saved.size(), before);
    EXPECT_TRUE(text.starts_with(saved));
    window.Destroy();
    korvel::sim::DisableSimulator();
}

TEST_F(TerminalWithBoard, ClearEmptiesTheTerminalOnly) {
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalCharsetCP8661));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalAutoScroll));
    Receive("some output\r\n");
    ui.SetEditText("typed");
    const auto log = ui.LogLines();

    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalClear));
    EXPECT_EQ(ui.TerminalText(), "");
    EXPECT_EQ(ui.LogLines(), log);
    EXPECT_EQ(ui.EditText(), "typed");
    EXPECT_TRUE(ui.MenuChecked(Cid::MenuItemTerminalModeText));
    EXPECT_TRUE(ui.MenuChecked(Cid::MenuItemTerminalCharsetCP8661));
    EXPECT_FALSE(ui.MenuChecked(Cid::MenuItemTerminalAutoScroll));

    // Clearing an empty terminal changes nothing either; new input starts afresh.
    ASSERT_TRUE(window.PressShortcut("Ctrl+Q"));
    EXPECT_EQ(ui.TerminalText(), "");
    Receive("next");
    EXPECT_EQ(ui.TerminalText(), "next");
}

}  // namespace
}  // namespace korvel::app::testing
