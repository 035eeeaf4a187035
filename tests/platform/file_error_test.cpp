// SPDX-License-Identifier: GPL-3.0-or-later
// platform/file.h on every system: a call that fails says why in its error
// out-parameter, as errno's value, whatever the system's own code was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace os = korvel::platform;

struct Places {
    std::string missing;  // in a folder that does not exist
    std::string taken;    // an existing file
};

struct FailingCall {
    const char* what;
    std::function<long long(const Places&, os::FileError&)> call;
    int code;
};

TEST(FileErrors, AFailedCallGivesMinusOneAndErrnosReasonInItsError) {
    korvel::test_support::TempDir dir;
    const Places places{os::PathToUtf8(dir.Path() / fs::path(u8"нет") / fs::path(u8"файл.bin")),
                        os::PathToUtf8(dir.Path() / fs::path(u8"занято.bin"))};
    os::FileError made;
    const int fd = os::MakeFile(places.taken, {.exclusive = true}, made);
    ASSERT_GE(fd, 0) << made.code;
    os::FileInfo info;
    const FailingCall calls[] = {
        {"making a file in a missing folder",
         [](const Places& at, os::FileError& error) { return os::MakeFile(at.missing, {}, error); }, ENOENT},
        {"making a new file under a taken name",
         [](const Places& at, os::FileError& error) { return os::MakeFile(at.taken, {.exclusive = true}, error); },
         EEXIST},
        {"opening a missing file",
         [](const Places& at, os::FileError& error) { return os::OpenForReading(at.missing, error); }, ENOENT},
        {"looking at a missing file",
         [&info](const Places& at, os::FileError& error) { return os::PathInfo(at.missing, info, error); }, ENOENT},
        {"moving a missing file into place",
         [](const Places& at, os::FileError& error) {
             return os::MoveIntoPlace(at.missing, at.missing + ".new", error);
         },
         ENOENT},
        {"removing a missing file",
         [](const Places& at, os::FileError& error) { return os::RemoveFile(at.missing, error); }, ENOENT},
    };
    for (const FailingCall& c : calls) {
        os::FileError error;
        EXPECT_EQ(c.call(places, error), -1) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what;
    }

    // The taken file itself was made, written and closed without a word.
    os::FileError none;
    EXPECT_EQ(os::WriteBytes(fd, "12345", 5, none), 5);
    EXPECT_EQ(os::SyncFile(fd, none), 0);
    EXPECT_EQ(os::CloseFile(fd, none), 0);
    ASSERT_EQ(os::PathInfo(places.taken, info, none), 0);
    EXPECT_TRUE(info.regular);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(none.code, 0);
}

}  // namespace
