// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/flash_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "text/format.h"

namespace korvel::sim {
namespace {

using text::Format;
namespace os = platform;

// The path as the user wrote it, in the messages.
std::string Shown(const std::filesystem::path& path) { return platform::PathToUtf8(path); }

FileStatus Fail(std::string message) { return FileStatus::Fail(std::move(message)); }
FileStatus Done() { return FileStatus::Ok({}); }

// The system's reasons in the user's language; the rare others as the system words them.
std::string Reason(int error) {
    if (error == platform::kQuotaExceeded) return "превышена дисковая квота";
    switch (error) {
        case ENOENT: return "папка не существует";
        case ENOTDIR: return "часть пути не является папкой";
        case EACCES:
        case EPERM: return "нет прав доступа";
        case EROFS: return "файловая система только для чтения";
        case ENOSPC: return "на диске нет места";
        case EFBIG: return "превышен допустимый размер файла";
        case EISDIR: return "это папка";
        case EIO: return "ошибка ввода-вывода";
        default: return std::strerror(error);
    }
}

FileStatus SaveFailed(const std::filesystem::path& path, int errorNumber) {
    return Fail(Format("Виртуальный стенд: не получается сохранить память в файл '%s': %s", Shown(path).c_str(),
                       Reason(errorNumber).c_str()));
}

FileStatus ReadFailed(const std::filesystem::path& path, const std::string& reason) {
    return Fail(Format("Виртуальный стенд: не получается прочитать память из файла '%s': %s", Shown(path).c_str(),
                       reason.c_str()));
}

FileStatus NotAFile(const std::filesystem::path& path) {
    return Fail(Format("Виртуальный стенд: '%s' не обычный файл, память в нём хранить нельзя.", Shown(path).c_str()));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        os::FileError ignored;
        if (fd_ >= 0) os::CloseFile(fd_, ignored);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The close's own result: on some file systems a write fails only here.
    int Close(os::FileError& error) {
        const int rc = os::CloseFile(fd_, error);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::filesystem::path Temporary(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    return temporary;
}

// Whether a file can be made beside `path`: the one way to know that holds for
// every user, root included, and every kind of file system.
FileStatus ProbeFolder(const std::filesystem::path& path) {
    const std::string temporary = Shown(Temporary(path));
    os::FileError error;
    const int fd = os::MakeFile(temporary, {.exclusive = true, .followLinks = false, .permissions = 0644}, error);
    if (fd < 0) {
        // A temporary file left by a crash is overwritten by the next save.
        if (error.code == EEXIST) return Done();
        return SaveFailed(path, error.code);
    }
    os::CloseFile(fd, error);
    os::RemoveFile(temporary, error);
    return Done();
}

bool WriteAll(int fd, const uint8_t* data, size_t size, os::FileError& error) {
    while (size > 0) {
        const long long n = os::WriteBytes(fd, data, size, error);
        if (n < 0) {
            if (error.code == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileStatus LoadFlashFile(const std::filesystem::path& path, Flash& flash) {
    os::FileInfo info;
    os::FileError error;
    if (os::PathInfo(Shown(path), info, error) != 0) {
        if (error.code != ENOENT) return ReadFailed(path, Reason(error.code));
        // A new file: its folder must take it.
        return ProbeFolder(path);
    }
    if (!info.regular) return NotAFile(path);
    // Opened without waiting, in case the name was swapped for a pipe since.
    Fd fd(os::OpenForReading(Shown(path), error));
    if (fd.get() < 0) return ReadFailed(path, Reason(error.code));
    if (os::OpenFileInfo(fd.get(), info, error) != 0 || !info.regular) return NotAFile(path);
    // One byte more than the image tells a longer file without reading it all.
    std::vector<uint8_t> image(Flash::kImageSize + 1);
    size_t got = 0;
    while (got < image.size()) {
        const long long n = os::ReadBytes(fd.get(), image.data() + got, image.size() - got, error);
        if (n < 0 && error.code == EINTR) continue;
        if (n < 0) return ReadFailed(path, Reason(error.code));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != Flash::kImageSize) {
        // The size the file system gives, which the read stopped short of.
        const long long size = os::OpenFileInfo(fd.get(), info, error) == 0 ? info.size : static_cast<long long>(got);
        return Fail(Format("Виртуальный стенд: файл '%s' не подходит: в нём %lld байт, а должно быть ровно %u байт.",
                           Shown(path).c_str(), size, unsigned{Flash::kImageSize}));
    }
    // The file will be replaced by every save: its folder must allow that.
    if (FileStatus probe = ProbeFolder(path); !probe) return probe;
    image.resize(Flash::kImageSize);
    flash.SetImage(image);
    return Done();
}

FileStatus SaveFlashFile(const std::filesystem::path& path, const Flash& flash) {
    const std::string temporary = Shown(Temporary(path));
    os::FileError error;
    Fd fd(os::MakeFile(temporary, {.exclusive = false, .followLinks = false, .permissions = 0644}, error));
    if (fd.get() < 0) return SaveFailed(path, error.code);
    const auto image = flash.Image();
    int failure = 0;
    if (!WriteAll(fd.get(), image.data(), image.size(), error) || os::SyncFile(fd.get(), error) != 0)
        failure = error.code;
    if (fd.Close(error) != 0 && failure == 0) failure = error.code;
    if (failure == 0 && os::MoveIntoPlace(temporary, Shown(path), error) != 0) failure = error.code;
    if (failure != 0) {
        os::RemoveFile(temporary, error);
        return SaveFailed(path, failure);
    }
    return Done();
}

}  // namespace korvel::sim
