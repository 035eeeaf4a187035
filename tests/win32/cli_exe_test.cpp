// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli.exe as a user on Windows runs it: paths in Russian, Russian text
// out, the virtual board, Ctrl+Break.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/path.h"
#include "programmer/hex_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hex_line.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/process.h"

namespace {

namespace fs = std::filesystem;
using korvel::platform::PathToUtf8;
using korvel::test_support::Finished;
using korvel::test_support::Launch;
using korvel::test_support::WindowsPath;

constexpr size_t kFlashFileSize = 0xF800 + 0x1000;

class KorvelCliExe : public ::testing::Test {
protected:
    // The virtual board's default memory is each test's own, never the user's.
    KorvelCliExe() {
        const std::string data = PathToUtf8(dir_.Path() / "data");
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", korvel::platform::PathFromUtf8(data).wstring().c_str());
    }

    Finished Cli(std::vector<std::wstring> args, std::string input = {}) {
        return korvel::test_support::Run({WindowsPath(KORVEL_CLI), std::move(args), std::move(input)});
    }

    // A student's folder as on the lab PCs: Cyrillic names, a space.
    fs::path StudentFolder() {
        const fs::path folder = dir_.Path() / fs::path(u8"Студент") / fs::path(u8"Рабочий стол");
        fs::create_directories(folder);
        return folder;
    }

    fs::path Example(const fs::path& folder) {
        const fs::path hex = folder / fs::path(u8"лаб1.hex");
        fs::copy_file(korvel::platform::PathFromUtf8(KORVEL_EXAMPLE_HEX), hex);
        return hex;
    }

    korvel::test_support::TempDir dir_;
};

std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return {};
    const size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
}

TEST_F(KorvelCliExe, FlashesAFileFromARussianPathAndKeepsTheBoardInOne) {
    const fs::path folder = StudentFolder();
    const fs::path hex = Example(folder);
    const fs::path flash = folder / fs::path(u8"память платы.bin");
    const Finished run = Cli({L"flash", hex.wstring(), L"--simulator", L"--simulator-flash", flash.wstring()});
    ASSERT_EQ(run.status, 0u) << run.err;
    // Russian, as UTF-8 bytes, exactly as on Linux.
    EXPECT_NE(run.err.find("Микроконтроллер успешно прошит."), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find("Прошивка заняла "), std::string::npos) << run.err;

    // Every byte of the file where the file puts it, the rest erased.
    const std::string image = korvel::test_support::ReadFile(flash);
    ASSERT_EQ(image.size(), kFlashFileSize);
    const auto records = korvel::programmer::ReadHexFile(PathToUtf8(hex));
    ASSERT_TRUE(records) << records.error();
    std::string expected(0xF800, '\xFF');
    for (const auto& record : records.value())
        for (size_t i = 0; i < record.record.count; ++i)
            expected[record.record.address + i] = char(record.record.data[i]);
    EXPECT_EQ(image.substr(0, 0xF800), expected);
    // Replaced, not written over: no temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << PathToUtf8(entry.path());
}

TEST_F(KorvelCliExe, NamesARussianPathInItsRefusals) {
    const fs::path folder = StudentFolder();
    const fs::path missing = folder / fs::path(u8"нет такой") / fs::path(u8"память.bin");
    const Finished board = Cli({L"erase", L"--simulator", L"--simulator-flash", missing.wstring()});
    EXPECT_NE(board.status, 0u);
    EXPECT_NE(board.err.find("'" + PathToUtf8(missing) + "': папка не существует"), std::string::npos) << board.err;

    const fs::path hex = folder / fs::path(u8"нет файла.hex");
    const Finished file = Cli({L"flash", hex.wstring(), L"--simulator"});
    EXPECT_EQ(file.status, 2u);
    EXPECT_NE(file.err.find("Не получается открыть файл '" + PathToUtf8(hex) + "'."), std::string::npos) << file.err;
}

// The examples of --help name ports as Windows does.
TEST_F(KorvelCliExe, HelpNamesPortsAsWindowsDoes) {
    for (const auto& args : {std::vector<std::wstring>{L"--help"}, std::vector<std::wstring>{L"flash", L"--help"}}) {
        const Finished help = Cli(args);
        EXPECT_EQ(help.status, 0u);
        EXPECT_EQ(help.out.find("/dev/"), std::string::npos) << help.out;
    }
    EXPECT_NE(Cli({L"--help"}).out.find("--port=COM3"), std::string::npos);
}

TEST_F(KorvelCliExe, MonitorShowsTheBoardsGreetingAndLogsItAsOnLinux) {
    const fs::path folder = StudentFolder();
    const fs::path flash = folder / fs::path(u8"плата.bin");
    ASSERT_EQ(Cli({L"flash", Example(folder).wstring(), L"--simulator", L"--simulator-flash", flash.wstring()}).status,
              0u);

    const fs::path log = folder / fs::path(u8"журнал.txt");
    const Finished run =
        Cli({L"monitor", L"--simulator", L"--simulator-flash", flash.wstring(), L"--reset", L"--log", log.wstring()},
            "AT\xF0\nЁж\n");
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, "Привет! Korvel ADuC842 demo\r\nAT?\nЁж\n");
    // The live log in Windows-1251 with CR LF, as the Linux build writes it.
    EXPECT_EQ(korvel::test_support::ReadFile(log),
              "\xCF\xF0\xE8\xE2\xE5\xF2! Korvel ADuC842 demo\r\r\nAT?\r\n\xA8\xE6\r\n");
}

// Without --simulator-flash the board keeps its program in %LOCALAPPDATA%\Korvel
// from one run to the next, as on Linux in the user's data folder.
TEST_F(KorvelCliExe, TheVirtualBoardKeepsItsProgramInTheUsersLocalAppData) {
    const Finished blank = Cli({L"monitor", L"--simulator"});
    EXPECT_EQ(blank.status, 0u) << blank.err;
    EXPECT_NE(blank.err.find("память программ пуста"), std::string::npos) << blank.err;
    ASSERT_EQ(Cli({L"flash", Example(StudentFolder()).wstring(), L"--simulator"}).status, 0u);
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / "data" / "Korvel" / "virtual-board.flash"));
    const Finished run = Cli({L"monitor", L"--simulator", L"--reset"}, "AT\n");
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, "Привет! Korvel ADuC842 demo\r\nAT\n");
}

TEST_F(KorvelCliExe, CtrlBreakStopsAfterTheRecordInFlightWith130) {
    // 512 records: at the virtual line's real pace, seconds to go when the first tenth is reported.
    std::string lines;
    for (uint16_t address = 0; address < 0x2000; address += 16)
        lines += korvel::test_support::HexLine(address, std::vector<uint8_t>(16, uint8_t(address >> 4)));
    const fs::path hex = StudentFolder() / fs::path(u8"большая.hex");
    korvel::test_support::WriteFile(hex, lines + ":00000001FF\n");

    // Ctrl+Break reaches only programs on the sender's console: one for both (none under ctest).
    ::AllocConsole();
    korvel::test_support::Process cli({WindowsPath(KORVEL_CLI), {L"flash", hex.wstring(), L"--simulator"}, {}, true});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (cli.ErrorSoFar().find("Записано") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, cli.Id()))
        GTEST_SKIP() << "no console to send Ctrl+Break through (error " << ::GetLastError() << ")";
    const Finished run = cli.Wait();
    EXPECT_EQ(run.status, 130u) << run.err;
    EXPECT_NE(LastLine(run.err).find("Прошивка прервана пользователем!"), std::string::npos) << run.err;
}

}  // namespace
