// The Windows side of platform/: files by UTF-16 name, replaced in one step,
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

// A reader that, like Explorer or an antivirus, holds the file open while it is replaced.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& path)
        : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    std::string ReadAll() {
        std::string bytes(1 << 16, '\0');
        DWORD got = 0;
        ::SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        ::ReadFile(handle_, bytes.data(), DWORD(bytes.size()), &got, nullptr);
        bytes.resize(got);
        return bytes;
    }

private:
    HANDLE handle_;
};

TEST(WindowsFiles, TheVirtualBoardsFlashFileIsReplacedInOneStep) {
    korvel::test_support::TempDir dir;
    const fs::path file = dir.Path() / fs::path(u8"память.bin");
    korvel::sim::Flash first;
    ASSERT_TRUE(korvel::sim::SaveFlashFile(file, first)) << "a new file";
    HeldOpen old(file);
    ASSERT_TRUE(old.IsOpen());

    std::vector<uint8_t> image(korvel::sim::Flash::kImageSize, 0x5A);
    korvel::sim::Flash second;
    ASSERT_TRUE(second.SetImage(image));
    const auto saved = korvel::sim::SaveFlashFile(file, second);
    ASSERT_TRUE(saved) << saved.error();
    // A new file took the name: the one held open is the old image, whole.
    EXPECT_EQ(korvel::test_support::ReadFile(file), std::string(image.begin(), image.end()));
    EXPECT_EQ(old.ReadAll(), std::string(korvel::sim::Flash::kImageSize, '\xFF'));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{PathToUtf8(file.filename())});

    korvel::sim::Flash loaded;
    ASSERT_TRUE(korvel::sim::LoadFlashFile(file, loaded));
    EXPECT_EQ(std::vector<uint8_t>(loaded.Image().begin(), loaded.Image().end()), image);
}

TEST(WindowsFiles, ErrorsComeAsErrnoForTheRussianReasons) {
    korvel::test_support::TempDir dir;
    const std::string missing = PathToUtf8(dir.Path() / fs::path(u8"нет") / fs::path(u8"файл.bin"));
    errno = 0;
    EXPECT_EQ(korvel::platform::MakeFile(missing, {}), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(korvel::platform::MoveIntoPlace(missing, missing + ".new"), -1);
    EXPECT_EQ(errno, ENOENT);

    const std::string taken = PathToUtf8(dir.Path() / fs::path(u8"занято.bin"));
    const int fd = korvel::platform::MakeFile(taken, {.exclusive = true});
    ASSERT_GE(fd, 0);
    EXPECT_EQ(korvel::platform::WriteBytes(fd, "12345", 5), 5);
    EXPECT_EQ(korvel::platform::SyncFile(fd), 0);
    EXPECT_EQ(korvel::platform::CloseFile(fd), 0);
    errno = 0;
    EXPECT_EQ(korvel::platform::MakeFile(taken, {.exclusive = true}), -1);
    EXPECT_EQ(errno, EEXIST);
    korvel::platform::FileInfo info;
    ASSERT_EQ(korvel::platform::PathInfo(taken, info), 0);
    EXPECT_TRUE(info.regular);
    EXPECT_EQ(info.size, 5);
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
