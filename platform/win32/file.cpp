// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>

#include "platform/checked.h"
#include "platform/win32/wide.h"

namespace korvel::platform {

const int kQuotaExceeded = -1;  // Windows reports a full quota as a full disk

// The C runtime's descriptors over files opened by their UTF-16 names; it
// keeps errno as the system's calls would. Windows has no links in the way
// and no permission bits to copy.
int MakeFile(const std::string& path, Creation how, FileError& error) {
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (how.exclusive ? _O_EXCL : _O_TRUNC);
    return Checked(::_wopen(Wide(path).c_str(), flags, _S_IREAD | _S_IWRITE), error);
}

int OpenForReading(const std::string& path, FileError& error) {
    return Checked(::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT), error);
}

long long ReadBytes(int fd, void* data, size_t size, FileError& error) {
    return Checked<long long>(::_read(fd, data, unsigned(std::min<size_t>(size, 1u << 30))), error);
}

long long WriteBytes(int fd, const void* data, size_t size, FileError& error) {
    return Checked<long long>(::_write(fd, data, unsigned(std::min<size_t>(size, 1u << 30))), error);
}

int CloseFile(int fd, FileError& error) { return Checked(::_close(fd), error); }

// FlushFileBuffers: the data and the file's metadata both.
int SyncFile(int fd, FileError& error) { return Checked(::_commit(fd), error); }

int SyncFileData(int fd, FileError& error) { return Checked(::_commit(fd), error); }

int MoveIntoPlace(const std::string& from, const std::string& to, FileError& error) {
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    error.code = ErrnoOf(::GetLastError());
    return -1;
}

int RemoveFile(const std::string& path, FileError& error) { return Checked(::_wunlink(Wide(path).c_str()), error); }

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

int PathInfo(const std::string& path, FileInfo& info, FileError& error) {
    struct _stat64 st {};
    if (Checked(::_wstat64(Wide(path).c_str(), &st), error) != 0) return -1;
    info = InfoOf(st);
    return 0;
}

int LinkInfo(const std::string& path, FileInfo& info, FileError& error) { return PathInfo(path, info, error); }

int OpenFileInfo(int fd, FileInfo& info, FileError& error) {
    struct _stat64 st {};
    if (Checked(::_fstat64(fd, &st), error) != 0) return -1;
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
    FileError error;
    return OpenFileInfo(::_fileno(file), info, error) == 0 && info.regular;
}

}  // namespace korvel::platform
