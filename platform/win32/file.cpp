// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/wide.h"

namespace korvel::platform {

const int kQuotaExceeded = -1;  // Windows reports a full quota as a full disk

// The C runtime's descriptors over files opened by their UTF-16 names; it
// keeps errno as the system's calls would. Windows has no links in the way
// and no permission bits to copy.
int MakeFile(const std::string& path, Creation how) {
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (how.exclusive ? _O_EXCL : _O_TRUNC);
    return ::_wopen(Wide(path).c_str(), flags, _S_IREAD | _S_IWRITE);
}

int OpenForReading(const std::string& path) {
    return ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long long ReadBytes(int fd, void* data, size_t size) {
    return ::_read(fd, data, unsigned(std::min<size_t>(size, 1u << 30)));
}

long long WriteBytes(int fd, const void* data, size_t size) {
    return ::_write(fd, data, unsigned(std::min<size_t>(size, 1u << 30)));
}

int CloseFile(int fd) { return ::_close(fd); }

// FlushFileBuffers: the data and the file's metadata both.
int SyncFile(int fd) { return ::_commit(fd); }

int SyncFileData(int fd) { return ::_commit(fd); }

int MoveIntoPlace(const std::string& from, const std::string& to) {
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    errno = ErrnoOf(::GetLastError());
    return -1;
}

int RemoveFile(const std::string& path) { return ::_wunlink(Wide(path).c_str()); }

namespace {

FileInfo InfoOf(const struct _stat64& st) {
    FileInfo info;
    info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    info.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    info.size = static_cast<long long>(st.st_size);
    info.writable = (st.st_mode & _S_IWRITE) != 0;
    return info;
}

}  // namespace

int PathInfo(const std::string& path, FileInfo& info) {
    struct _stat64 st {};
    if (::_wstat64(Wide(path).c_str(), &st) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

int LinkInfo(const std::string& path, FileInfo& info) { return PathInfo(path, info); }

int OpenFileInfo(int fd, FileInfo& info) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

std::string ResolveLink(const std::string& path) { return path; }

void CopyPermissions(int, const FileInfo&) {}

std::FILE* OpenStream(const std::string& path, const char* mode) {
    return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool IsRegularFile(std::FILE* file) {
    FileInfo info;
    return OpenFileInfo(::_fileno(file), info) == 0 && info.regular;
}

}  // namespace korvel::platform
