// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_hold.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvel::platform {
namespace {

std::string ReadHolder(int fd) {
    char text[256];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0) return {};
    std::string holder(text, static_cast<size_t>(n));
    if (const size_t end = holder.find('\n'); end != std::string::npos) holder.resize(end);
    return holder;
}

// The name is a courtesy to the others: the hold stands without it.
bool WriteName(int fd, const std::string& name) {
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, name.data(), name.size(), 0) == static_cast<ssize_t>(name.size());
}

}  // namespace

FileHold::Outcome FileHold::Take(const std::string& path, std::string* holder) {
    Release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Outcome::Failed;
    // flock belongs to the open file, so a second hold in this same program is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        if (holder) *holder = ReadHolder(fd);
        ::close(fd);
        return busy ? Outcome::Busy : Outcome::Failed;
    }
    WriteName(fd, ThisProgram() + "\n");
    handle_ = fd;
    return Outcome::Held;
}

void FileHold::Release() {
    if (handle_ == kNone) return;
    const int fd = static_cast<int>(std::exchange(handle_, kNone));
    WriteName(fd, {});  // no name is left to be shown for a program that let go
    ::close(fd);
}

std::string ThisProgram() {
    return std::string(program_invocation_short_name) + " (PID " + std::to_string(::getpid()) + ")";
}

}  // namespace korvel::platform
