// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvel::platform {

const int kQuotaExceeded = EDQUOT;

int MakeFile(const std::string& path, Creation how) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how.exclusive ? O_EXCL : O_TRUNC);
    if (!how.followLinks) flags |= O_NOFOLLOW;
    return ::open(path.c_str(), flags, how.permissions);
}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

long long ReadBytes(int fd, void* data, size_t size) { return ::read(fd, data, size); }

long long WriteBytes(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

int CloseFile(int fd) { return ::close(fd); }

int SyncFile(int fd) { return ::fsync(fd); }

int SyncFileData(int fd) { return ::fdatasync(fd); }

int MoveIntoPlace(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()); }

namespace {

FileInfo InfoOf(const struct stat& st) {
    FileInfo info;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.link = S_ISLNK(st.st_mode);
    info.size = static_cast<long long>(st.st_size);
    info.permissions = st.st_mode & 07777;
    return info;
}

}  // namespace

int PathInfo(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    info = InfoOf(st);
    info.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
    return 0;
}

int LinkInfo(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

int OpenFileInfo(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

std::string ResolveLink(const std::string& path) {
    FileInfo info;
    if (LinkInfo(path, info) != 0 || !info.link) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;  // a dangling link is replaced like a file
    std::string resolved(real);
    std::free(real);
    return resolved;
}

void CopyPermissions(int fd, const FileInfo& info) { ::fchmod(fd, info.permissions); }

std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool IsRegularFile(std::FILE* file) {
    FileInfo info;
    return OpenFileInfo(::fileno(file), info) == 0 && info.regular;
}

}  // namespace korvel::platform
