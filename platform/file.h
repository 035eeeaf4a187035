// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files by UTF-8 path, as descriptors. A call that fails gives -1 and its
// reason in `error`: errno's value, Windows' reasons mapped to errno's.
#include <cstddef>
#include <cstdio>
#include <string>

namespace korvel::platform {

// errno's "disk quota exceeded" where the system has it; a value no error has elsewhere.
extern const int kQuotaExceeded;

struct FileError {
    int code = 0;  // errno's value
};

// How a file for writing is made: empty, write-only, not inherited by children.
struct Creation {
    bool exclusive = false;       // EEXIST when the name is taken
    bool followLinks = true;      // false: a symbolic link in its place fails
    unsigned permissions = 0666;  // before the umask (Linux only)
};

// -1 on failure.
int MakeFile(const std::string& path, Creation how, FileError& error);
// Read-only, never waiting for a writer (a pipe put in the file's place); -1 on failure.
int OpenForReading(const std::string& path, FileError& error);
// Bytes moved, or -1.
long long ReadBytes(int fd, void* data, size_t size, FileError& error);
long long WriteBytes(int fd, const void* data, size_t size, FileError& error);
// 0, or -1. The close's own result counts: some file systems fail a write only there.
int CloseFile(int fd, FileError& error);
// On disk, data and the file's size and times (fsync); -1 on failure.
int SyncFile(int fd, FileError& error);
// On disk, the data (fdatasync); -1 on failure.
int SyncFileData(int fd, FileError& error);
// Puts `from` in `to`'s place in one step, replacing it; -1 on failure.
int MoveIntoPlace(const std::string& from, const std::string& to, FileError& error);
int RemoveFile(const std::string& path, FileError& error);

struct FileInfo {
    bool regular = false;
    bool directory = false;
    bool link = false;  // only from LinkInfo
    long long size = 0;
    unsigned permissions = 0;  // Linux's mode bits; 0 on Windows
    bool writable = false;     // this user may write it
};
// -1 when it cannot be seen.
int PathInfo(const std::string& path, FileInfo& info, FileError& error);
// The same for a link itself rather than what it points to.
int LinkInfo(const std::string& path, FileInfo& info, FileError& error);
int OpenFileInfo(int fd, FileInfo& info, FileError& error);
// The path a symbolic link leads to; `path` itself when it is none or dangles.
std::string ResolveLink(const std::string& path);
// Gives an open file the permissions of `info` (a replacement keeps a private file private).
void CopyPermissions(int fd, const FileInfo& info);

// std::fopen by UTF-8 path; null when it cannot be opened (no caller wants the reason).
std::FILE* OpenStream(const std::string& path, const char* mode);
bool IsRegularFile(std::FILE* file);

}  // namespace korvel::platform
