// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/checked.h"

namespace korvel::platform {

const int kQuotaExceeded = EDQUOT;

int MakeFile(const std::string& path, Creation how, FileError& error) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how.exclusive ? O_EXCL : O_TRUNC);
    if (!how.followLinks) flags |= O_NOFOLLOW;
    return Checked(::open(path.c_str(), flags, how.permissions), error);
}

int OpenForReading(const std::string& path, FileError& error) {
    return Checked(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), error);
}

long long ReadBytes(int fd, void* data, size_t size, FileError& error) {
    return Checked<long long>(::read(fd, data, size), error);
}

long long WriteBytes(int fd, const void* data, size_t size, FileError& error) {
    return Checked<long long>(::write(fd, data, size), error);
}

int CloseFile(int fd, FileError& error) { return Checked(::close(fd), error); }

int SyncFile(int fd, FileError& error) { return Checked(::fsync(fd), error); }

int SyncFileData(int fd, FileError& error) { return Checked(::fdatasync(fd), error); }

int MoveIntoPlace(const std::string& from, const std::string& to, FileError& error) {
    return Checked(::rename(from.c_str(), to.c_str()), error);
}

int RemoveFile(const std::string& path, FileError& error) { return Checked(::unlink(path.c_str()), error); }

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

int PathInfo(const std::string& path, FileInfo& info, FileError& error) {
    struct stat st {};
    if (Checked(::stat(path.c_str(), &st), error) != 0) return -1;
    info = InfoOf(st);
    info.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
    return 0;
}

int LinkInfo(const std::string& path, FileInfo& info, FileError& error) {
    struct stat st {};
    if (Checked(::lstat(path.c_str(), &st), error) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

int OpenFileInfo(int fd, FileInfo& info, FileError& error) {
    struct stat st {};
    if (Checked(::fstat(fd, &st), error) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

std::string ResolveLink(const std::string& path) {
    FileInfo info;
    FileError error;
    if (LinkInfo(path, info, error) != 0 || !info.link) return path;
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
    FileError error;
    return OpenFileInfo(::fileno(file), info, error) == 0 && info.regular;
}

}  // namespace korvel::platform
