// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal shows, appended to a file as it arrives, in the form a
// save writes (Windows-1251, every LF as CR LF). Each piece is handed to the
// system at once, and forced onto the disk at least once a second, so a long
// run survives a crash of the machine.
#include <chrono>
#include <string>
#include <string_view>

namespace korvel::terminal {

// The log line's format when the live log starts; one %s for the file's name.
inline constexpr const char* kLiveLogStartedFormat = "Запись терминала в файл '%s'.";
// The log line's format when a write failed and the live log stopped; one %s
// for the file's name.
inline constexpr const char* kLiveLogFailedFormat = "Ошибка записи в файл '%s': запись в файл остановлена.";

class LiveLog {
public:
    using Clock = std::chrono::steady_clock;
    // The most that written text waits before it is forced onto the disk.
    static constexpr auto kSyncPeriod = std::chrono::seconds(1);

    LiveLog() = default;
    ~LiveLog() { Close(); }
    LiveLog(const LiveLog&) = delete;
    LiveLog& operator=(const LiveLog&) = delete;

    // Starts the file afresh (UTF-8 path); false when it cannot be made or opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Appends shown text (UTF-8). False when the write failed: the log is closed then.
    bool Append(std::string_view utf8, Clock::time_point now = Clock::now());
    // Forces what was written onto the disk once kSyncPeriod has passed since
    // the first piece that is not there yet. False on failure: closed then.
    bool Tick(Clock::time_point now = Clock::now());
    // Forces what was written onto the disk now. False on failure: closed then.
    bool Sync();
    // Forces everything onto the disk and closes; nothing when not open.
    void Close();

private:
    void Fail();

    int fd_ = -1;
    std::string path_;
    std::string narrow_;
    bool unsynced_ = false;
    Clock::time_point firstUnsynced_{};
};

}  // namespace korvel::terminal
