#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "terminal/terminal_save.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"

namespace korvel::terminal {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using korvel::test_support::FileSizeLimit;
using korvel::test_support::ReadFile;
using korvel::test_support::TempDir;
using korvel::test_support::WriteFile;

struct SaveCase {
    const char* name;
    std::u16string content;
    std::string file;
    friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class SaveContentTest : public testing::TestWithParam<SaveCase> {
protected:
    TempDir dir;
};

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

TEST_P(SaveContentTest, WritesTheBytesFromUtf16) {
    const fs::path target = dir.Path() / "out.txt";
    ASSERT_EQ(SaveTerminalText(target.string(), GetParam().content), SaveStatus::Ok);
    EXPECT_EQ(ReadFile(target), GetParam().file);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"});
}

TEST_P(SaveContentTest, WritesTheBytesFromUtf8) {
    const fs::path target = dir.Path() / "out.txt";
    ASSERT_EQ(SaveTerminalTextUtf8(target.string(), Utf8(GetParam().content)), SaveStatus::Ok);
    EXPECT_EQ(ReadFile(target), GetParam().file);
}

// One character at a time: a surrogate pair or a CR LF split between two
// writes must come out as if written whole.
TEST_P(SaveContentTest, WritesTheSameBytesInPieces) {
    const fs::path target = dir.Path() / "out.txt";
    TerminalFileWriter writer;
    ASSERT_EQ(writer.Open(target.string()), SaveStatus::Ok);
    for (char16_t c : GetParam().content) ASSERT_EQ(writer.Write(std::u16string_view(&c, 1)), SaveStatus::Ok);
    ASSERT_EQ(writer.Commit(), SaveStatus::Ok);
    EXPECT_EQ(ReadFile(target), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveContentTest,
    testing::Values(SaveCase{"CrLfKeepsItsCr", u"OK\r\n", "\x4F\x4B\x0D\x0D\x0A"},
                    SaveCase{"LoneLf", u"a\nb", "a\r\nb"}, SaveCase{"LoneCrAndControls", u"a\rb\x01\t", "a\rb\x01\t"},
                    SaveCase{"Cyrillic", u"Привет, мир!\n", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\r\n"},
                    SaveCase{"BinaryModeText", u"00 7f ff ", "00 7f ff "},
                    SaveCase{"OutsideCodePage", u"\u65E5\U0001F600.", "??."}, SaveCase{"Empty", u"", ""}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST(SaveTerminalText, LargeContentGoesOutWhole) {
    TempDir dir;
    std::u16string content;
    std::string expected;
    for (int i = 0; content.size() < 300000; ++i) {
        const std::string line = "line " + std::to_string(i) + " \xE4\xE0";  // "да" in Windows-1251
        content += std::u16string(line.begin(), line.end() - 2) + u"да\n";
        expected += line + "\r\n";
    }
    const fs::path target = dir.Path() / "big.txt";
    ASSERT_EQ(SaveTerminalText(target.string(), content), SaveStatus::Ok);
    EXPECT_EQ(ReadFile(target), expected);
}

TEST(SaveTerminalText, EmptyContentReplacesAnExistingFileWithAnEmptyOne) {
    TempDir dir;
    const fs::path target = dir.Path() / "out.txt";
    WriteFile(target, "old content");
    ASSERT_EQ(SaveTerminalText(target.string(), u""), SaveStatus::Ok);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(SaveTerminalText, ReplacementKeepsTheOldFilesAccessRights) {
    if (korvel::test_support::kOnWindows) GTEST_SKIP() << "Windows files have no access bits but read-only";
    TempDir dir;
    const fs::path target = dir.Path() / "private.txt";
    WriteFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(SaveTerminalText(target.string(), u"new"), SaveStatus::Ok);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SaveTerminalText, SavingThroughALinkReplacesTheLinkedFile) {
    if (korvel::test_support::kOnWindows) GTEST_SKIP() << "symbolic links on Windows need the administrator's right";
    TempDir dir;
    const fs::path real = dir.Path() / "real.txt";
    const fs::path link = dir.Path() / "link.txt";
    WriteFile(real, "old");
    fs::create_symlink(real, link);
    ASSERT_EQ(SaveTerminalText(link.string(), u"new"), SaveStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
}

TEST(SaveTerminalTextFailure, MissingFolderFailsToOpenAndMakesNothing) {
    TempDir dir;
    const fs::path target = dir.Path() / "no-such-folder" / "out.txt";
    EXPECT_EQ(SaveTerminalText(target.string(), u"text"), SaveStatus::OpenFailed);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(SaveTerminalTextFailure, FolderAsTargetFailsToOpen) {
    TempDir dir;
    fs::create_directory(dir.Path() / "sub");
    EXPECT_EQ(SaveTerminalText((dir.Path() / "sub").string(), u"text"), SaveStatus::OpenFailed);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "sub"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"sub"});
}

// A read-only file is protected even where its folder would let it be replaced,
// and even for the superuser: its write bits are the owner's "do not touch".
TEST(SaveTerminalTextFailure, ReadOnlyTargetSurvives) {
    TempDir dir;
    const fs::path target = dir.Path() / "keep.txt";
    WriteFile(target, "precious");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(SaveTerminalText(target.string(), u"new"), SaveStatus::OpenFailed);
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.txt"});
}

TEST(SaveTerminalTextFailure, ReadOnlyFolderKeepsItsFile) {
    if (korvel::test_support::IsSuperuser()) GTEST_SKIP() << "the superuser writes into read-only folders";
    if (korvel::test_support::kOnWindows) GTEST_SKIP() << "a Windows folder's read-only mark lets files be made in it";
    TempDir dir;
    const fs::path target = dir.Path() / "keep.txt";
    WriteFile(target, "precious");
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(SaveTerminalText(target.string(), u"new"), SaveStatus::OpenFailed);
    fs::permissions(dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.txt"});
}

TEST(SaveTerminalTextFailure, FailedWriteLeavesTheOldFileAndNoTemporary) {
    if (!FileSizeLimit::kAvailable) GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
    TempDir dir;
    const fs::path target = dir.Path() / "log.txt";
    WriteFile(target, "old content");
    const std::u16string content(200000, u'x');
    SaveStatus status;
    {
        FileSizeLimit limit(4096);
        status = SaveTerminalText(target.string(), content);
    }
    EXPECT_EQ(status, SaveStatus::WriteFailed);
    EXPECT_EQ(ReadFile(target), "old content");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"log.txt"});
}

TEST(SaveTerminalTextFailure, FailureSticksUntilCommit) {
    if (!FileSizeLimit::kAvailable) GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
    TempDir dir;
    const fs::path target = dir.Path() / "log.txt";
    TerminalFileWriter writer;
    ASSERT_EQ(writer.Open(target.string()), SaveStatus::Ok);
    {
        FileSizeLimit limit(1024);
        EXPECT_EQ(writer.Write(std::u16string(100000, u'x')), SaveStatus::WriteFailed);
    }
    EXPECT_EQ(writer.Write(u"more"), SaveStatus::WriteFailed);
    EXPECT_EQ(writer.Commit(), SaveStatus::WriteFailed);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(SaveTerminalTextFailure, AbandonedWriterLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.Path() / "log.txt";
    WriteFile(target, "old content");
    {
        TerminalFileWriter writer;
        ASSERT_EQ(writer.Open(target.string()), SaveStatus::Ok);
        ASSERT_EQ(writer.Write(u"half of the new"), SaveStatus::Ok);
        EXPECT_EQ(dir.Names().size(), 2u);  // the temporary exists while writing
    }
    EXPECT_EQ(ReadFile(target), "old content");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"log.txt"});
}

TEST(SaveStatusFormat, EveryFailureNamesTheFile) {
    EXPECT_EQ(SaveStatusFormat(SaveStatus::Ok), nullptr);
    for (SaveStatus s :
         {SaveStatus::OpenFailed, SaveStatus::WriteFailed, SaveStatus::CloseFailed, SaveStatus::ReplaceFailed}) {
        const char* format = SaveStatusFormat(s);
        ASSERT_NE(format, nullptr);
        const std::string f(format);
        EXPECT_NE(f.find("'%s'"), std::string::npos) << f;
        EXPECT_EQ(f.find('%'), f.rfind('%')) << f;
    }
    EXPECT_STREQ(SaveStatusFormat(SaveStatus::OpenFailed), "Не получается открыть файл '%s' для записи.");
}

}  // namespace
}  // namespace korvel::terminal
