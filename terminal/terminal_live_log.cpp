// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_live_log.h"

#include <cerrno>

#include "platform/file.h"
#include "text/cp1251.h"

namespace korvel::terminal {

bool LiveLog::Open(const std::string& path) {
    Close();
    platform::FileError error;
    fd_ = platform::MakeFile(path, {}, error);
    if (fd_ < 0) return false;
    path_ = path;
    unsynced_ = false;
    return true;
}

bool LiveLog::Append(std::string_view utf8, Clock::time_point now) {
    if (fd_ < 0) return false;
    narrow_.clear();
    for (const char c : text::Utf8ToCp1251(utf8)) {
        if (c == '\n') narrow_ += '\r';
        narrow_ += c;
    }
    std::string_view rest = narrow_;
    platform::FileError error;
    while (!rest.empty()) {
        const long long n = platform::WriteBytes(fd_, rest.data(), rest.size(), error);
        if (n < 0 && error.code == EINTR) continue;
        if (n <= 0) {
            Fail();
            return false;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    if (!unsynced_ && !narrow_.empty()) {
        unsynced_ = true;
        firstUnsynced_ = now;
    }
    return Tick(now);
}

bool LiveLog::Tick(Clock::time_point now) {
    if (fd_ < 0) return false;
    if (!unsynced_ || now - firstUnsynced_ < kSyncPeriod) return true;
    return Sync();
}

bool LiveLog::Sync() {
    if (fd_ < 0) return false;
    if (!unsynced_) return true;
    // Some files (a terminal, a pipe) cannot be synced; their data is gone from
    // here once written, and that is all they promise.
    platform::FileError error;
    if (platform::SyncFileData(fd_, error) != 0 && error.code != EINVAL && error.code != EROFS) {
        Fail();
        return false;
    }
    unsynced_ = false;
    return true;
}

void LiveLog::Close() {
    if (fd_ < 0) return;
    platform::FileError error;
    if (unsynced_) platform::SyncFileData(fd_, error);
    platform::CloseFile(fd_, error);
    fd_ = -1;
    unsynced_ = false;
}

void LiveLog::Fail() {
    platform::FileError error;
    platform::CloseFile(fd_, error);
    fd_ = -1;
    unsynced_ = false;
}

}  // namespace korvel::terminal
