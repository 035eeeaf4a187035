#include "terminal/terminal_live_log.h"

#include <cerrno>

#include "platform/file.h"
#include "text/cp1251.h"

namespace korvel::terminal {

bool LiveLog::Open(const std::string& path) {
    Close();
    fd_ = platform::MakeFile(path, {});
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
    while (!rest.empty()) {
        const long long n = platform::WriteBytes(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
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
    if (platform::SyncFileData(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        Fail();
        return false;
    }
    unsynced_ = false;
    return true;
}

void LiveLog::Close() {
    if (fd_ < 0) return;
    if (unsynced_) platform::SyncFileData(fd_);
    platform::CloseFile(fd_);
    fd_ = -1;
    unsynced_ = false;
}

void LiveLog::Fail() {
    platform::CloseFile(fd_);
    fd_ = -1;
    unsynced_ = false;
}

}  // namespace korvel::terminal
