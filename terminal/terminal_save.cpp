// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>

#include "platform/file.h"
#include "platform/path.h"
#include "text/cp1251.h"

namespace korvel::terminal {
namespace {

constexpr size_t kFlushAt = 1 << 16;

// A new file beside the target, hidden, with a name no one else holds.
int CreateTemp(const std::string& target, std::string& tempName) {
    const auto slash = target.find_last_of(platform::kPathSeparators);
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937 gen(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(gen()));
        tempName = dir + "." + base + "." + suffix + ".tmp";
        platform::FileError error;
        const int fd = platform::MakeFile(tempName, {.exclusive = true}, error);
        if (fd >= 0 || error.code != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view data) {
    platform::FileError error;
    while (!data.empty()) {
        const long long n = platform::WriteBytes(fd, data.data(), data.size(), error);
        if (n < 0) {
            if (error.code == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

const char* SaveStatusFormat(SaveStatus status) {
    switch (status) {
        case SaveStatus::Ok: return nullptr;
        case SaveStatus::OpenFailed: return "Не получается открыть файл '%s' для записи.";
        case SaveStatus::WriteFailed: return "Не получается записать файл '%s'.";
        case SaveStatus::CloseFailed: return "Не получается завершить запись файла '%s'.";
        case SaveStatus::ReplaceFailed: return "Не получается заменить файл '%s'.";
    }
    return nullptr;
}

TerminalFileWriter::~TerminalFileWriter() { Discard(); }

void TerminalFileWriter::Discard() {
    platform::FileError error;
    if (fd_ >= 0) platform::CloseFile(fd_, error);
    fd_ = -1;
    if (!temp_.empty()) platform::RemoveFile(temp_, error);
    temp_.clear();
}

SaveStatus TerminalFileWriter::Open(const std::string& path) {
    Discard();
    buffer_.clear();
    encoder_ = {};
    // Saving through a link replaces the file the link points to, not the link.
    target_ = platform::ResolveLink(path);
    platform::FileInfo existing;
    platform::FileError error;
    const bool exists = platform::PathInfo(target_, existing, error) == 0;
    if (exists && (existing.directory || !existing.writable)) return status_ = SaveStatus::OpenFailed;
    fd_ = CreateTemp(target_, temp_);
    if (fd_ < 0) {
        temp_.clear();
        return status_ = SaveStatus::OpenFailed;
    }
    // The replacement keeps the old file's access rights (a private file stays private).
    if (exists) platform::CopyPermissions(fd_, existing);
    return status_ = SaveStatus::Ok;
}

SaveStatus TerminalFileWriter::Write(std::u16string_view text) {
    if (status_ != SaveStatus::Ok) return status_;
    scratch_.clear();
    encoder_.Encode(text, scratch_);
    return AppendNarrow(scratch_);
}

SaveStatus TerminalFileWriter::WriteUtf8(std::string_view text) {
    if (status_ != SaveStatus::Ok) return status_;
    return AppendNarrow(text::Utf8ToCp1251(text));
}

SaveStatus TerminalFileWriter::AppendNarrow(std::string_view narrow) {
    for (;;) {
        const size_t lf = narrow.find('\n');
        buffer_.append(narrow.substr(0, lf));
        if (lf == std::string_view::npos) break;
        buffer_ += "\r\n";
        narrow.remove_prefix(lf + 1);
    }
    return buffer_.size() >= kFlushAt ? Flush() : status_;
}

SaveStatus TerminalFileWriter::Flush() {
    if (!WriteAll(fd_, buffer_)) status_ = SaveStatus::WriteFailed;
    buffer_.clear();
    return status_;
}

SaveStatus TerminalFileWriter::Commit() {
    if (status_ != SaveStatus::Ok) {
        Discard();
        return status_;
    }
    scratch_.clear();
    encoder_.Finish(scratch_);
    AppendNarrow(scratch_);
    // On disk before it takes the old file's place, so a crash cannot swap a
    // good file for an empty one.
    platform::FileError error;
    if (Flush() != SaveStatus::Ok || platform::SyncFile(fd_, error) != 0) {
        status_ = SaveStatus::WriteFailed;
    } else {
        const int rc = platform::CloseFile(fd_, error);
        fd_ = -1;
        if (rc != 0)
            status_ = SaveStatus::CloseFailed;
        else if (platform::MoveIntoPlace(temp_, target_, error) != 0)
            status_ = SaveStatus::ReplaceFailed;
        else
            temp_.clear();
    }
    Discard();
    const SaveStatus result = status_;
    status_ = SaveStatus::OpenFailed;  // nothing is open any more
    return result;
}

SaveStatus SaveTerminalText(const std::string& path, std::u16string_view content) {
    TerminalFileWriter writer;
    if (const SaveStatus s = writer.Open(path); s != SaveStatus::Ok) return s;
    constexpr size_t kPiece = 1 << 16;
    for (size_t at = 0; at < content.size(); at += kPiece)
        if (const SaveStatus s = writer.Write(content.substr(at, kPiece)); s != SaveStatus::Ok) return s;
    return writer.Commit();
}

SaveStatus SaveTerminalTextUtf8(const std::string& path, std::string_view content) {
    TerminalFileWriter writer;
    if (const SaveStatus s = writer.Open(path); s != SaveStatus::Ok) return s;
    constexpr size_t kPiece = 1 << 16;
    while (!content.empty()) {
        // Cut only before a lead byte so no character is split between pieces.
        size_t n = std::min(kPiece, content.size());
        while (n < content.size() && (static_cast<unsigned char>(content[n]) & 0xC0) == 0x80) ++n;
        if (const SaveStatus s = writer.WriteUtf8(content.substr(0, n)); s != SaveStatus::Ok) return s;
        content.remove_prefix(n);
    }
    return writer.Commit();
}

SaveStatus SaveTerminalPieces(const std::string& path, std::vector<std::u16string_view> pieces,
                              const std::function<void()>& meanwhile, std::chrono::milliseconds period) {
    auto saved = std::async(std::launch::async, [&path, pieces = std::move(pieces)] {
        TerminalFileWriter writer;
        if (const SaveStatus s = writer.Open(path); s != SaveStatus::Ok) return s;
        for (const std::u16string_view piece : pieces)
            if (const SaveStatus s = writer.Write(piece); s != SaveStatus::Ok) return s;
        return writer.Commit();
    });
    while (saved.wait_for(period) != std::future_status::ready) meanwhile();
    return saved.get();
}

}  // namespace korvel::terminal
