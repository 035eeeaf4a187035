// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of platform/: files by UTF-16 name, replaced whole or not at all,
// and what counts as a console.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "sim/board/flash_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using korvel::platform::PathToUtf8;

// The names in the folder, as UTF-8.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(PathToUtf8(entry.path().filename()));
    return names;
}

// Another program that holds the file open, as an editor or an antivirus may.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& path)
        : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() { Close(); }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

TEST(WindowsFiles, TheVirtualBoardsFlashFileIsReplacedWholeOrNotAtAll) {
    korvel::test_support::TempDir dir;
    const fs::path file = dir.Path() / fs::path(u8"память.bin");
    const std::string erased(korvel::sim::Flash::kImageSize, '\xFF');
    ASSERT_TRUE(korvel::sim::SaveFlashFile(file, korvel::sim::Flash{})) << "a new file";
    std::vector<uint8_t> image(korvel::sim::Flash::kImageSize, 0x5A);
    korvel::sim::Flash programmed;
    ASSERT_TRUE(programmed.SetImage(image));

    // While the old file cannot be replaced, it stays as it was and no temporary file is left.
    HeldOpen other(file);
    ASSERT_TRUE(other.IsOpen());
    const auto refused = korvel::sim::SaveFlashFile(file, programmed);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("'" + PathToUtf8(file) + "': нет прав доступа"), std::string::npos)
        << refused.error();
    other.Close();
    EXPECT_EQ(korvel::test_support::ReadFile(file), erased);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{PathToUtf8(file.filename())});

    const auto saved = korvel::sim::SaveFlashFile(file, programmed);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(korvel::test_support::ReadFile(file), std::string(image.begin(), image.end()));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{PathToUtf8(file.filename())});
    korvel::sim::Flash loaded;
    ASSERT_TRUE(korvel::sim::LoadFlashFile(file, loaded));
    EXPECT_EQ(std::vector<uint8_t>(loaded.Image().begin(), loaded.Image().end()), image);
}

TEST(WindowsConsole, APipeOrAFileIsNoConsole) {
    korvel::test_support::TempDir dir;
    std::FILE* file = korvel::platform::OpenStream(PathToUtf8(dir.Path() / "out.txt"), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(korvel::platform::IsTerminal(file));
    std::fclose(file);
    std::FILE* nul = std::fopen("NUL", "w");
    ASSERT_NE(nul, nullptr);
    EXPECT_FALSE(korvel::platform::IsTerminal(nul)) << "NUL is a character device, not a console";
    std::fclose(nul);
}

}  // namespace
