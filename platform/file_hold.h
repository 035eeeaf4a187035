// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file one program at a time may hold, as a lock beside the data it guards.
// The holder writes its name in it, so that another program can say who
// holds it; the system lets go of it when the holder ends, however it ends.
#include <string>

namespace korvel::platform {

class FileHold {
public:
    enum class Outcome { Held, Busy, Failed };

    FileHold() = default;
    ~FileHold();
    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // Takes `path` (made when missing). Busy: another program (or another
    // hold in this one) has it, and *holder names it, "name (PID n)", when
    // known. Failed: the file cannot be made or locked (no caller wants why).
    Outcome Take(const std::string& path, std::string* holder);
    bool Held() const { return handle_ != kNone; }
    void Release();

private:
    static constexpr long long kNone = -1;
    long long handle_ = kNone;  // a descriptor, or a HANDLE's value
};

// "name (PID n)" of this program.
std::string ThisProgram();

}  // namespace korvel::platform
