// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's side of a loader operation: log lines on standard error,
// a progress display, Ctrl+C as the cancel button.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/loader_session.h"

namespace korvel::cli {

// Set by Ctrl+C; read between records.
bool Interrupted();
void InstallInterruptHandler();

// True when `out` is a terminal that can take redraws in place (a progress
// bar): not a pipe or file, and not TERM=dumb, which knows no cursor moves.
bool CanRedraw(std::FILE* out);

// Columns of UTF-8 text on a terminal, a character each.
size_t TextColumns(std::string_view utf8);

// Held while anything is printed, so that the lines of boards programmed side
// by side never mix.
std::mutex& OutputMutex();

// What a programming run has done so far, for a progress display.
struct Progress {
    int done = 0;
    int maximum = 0;
    int percent = 0;
    long bytesPerSecond = 0;
    std::chrono::steady_clock::duration elapsed{};
};

// "mm:ss".
std::string Elapsed(std::chrono::steady_clock::duration d);

class ConsoleLog {
public:
    ConsoleLog(std::FILE* out, bool quiet, bool json = false);
    // Writes one time-stamped line (unless quiet); the last line is kept so
    // that a quiet run can still say why it failed. With JSON it is a "log"
    // event on standard output instead.
    void Line(const std::string& message);
    // In quiet mode, prints the last line logged: the reason of a failure.
    void ShowFailure();
    std::FILE* out() const { return out_; }
    bool quiet() const { return quiet_; }
    bool json() const { return json_; }
    // The board this log speaks of; with `prefixed` its lines start "[board] ".
    void SetBoard(std::string board, bool prefixed);
    const std::string& board() const { return board_; }
    const std::string& lastMessage() const { return lastMessage_; }
    const std::string& previousMessage() const { return previousMessage_; }
    // Called, with OutputMutex held, before and after a log line is written,
    // so a live progress display can step aside and come back.
    void SetBeforeLine(std::function<void()> hook) { beforeLine_ = std::move(hook); }
    void SetAfterLine(std::function<void()> hook) { afterLine_ = std::move(hook); }

private:
    std::FILE* out_;
    bool quiet_;
    bool json_;
    bool prefixed_ = false;
    std::string board_;
    std::string separator_;
    std::string lastStamped_;
    std::string lastMessage_;
    std::string previousMessage_;
    std::function<void()> beforeLine_;
    std::function<void()> afterLine_;
};

// After a failure's line: why, as the system told it, when it did.
void LogCause(ConsoleLog& log, const FT_OsError& error);

class ConsoleHost : public programmer::OperationHost {
public:
    ConsoleHost(FT_Device& device, ConsoleLog& log, int32_t userBaudRate);
    // Takes its progress bar's hook out of the log, which outlives it.
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    void LogMessage(const std::string& utf8) override;
    void BeginOperation() override;
    void EndOperation() override;
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;
    bool StopRequested() const override { return abort_; }
    bool StopBeforeErase() const override { return Interrupted(); }
    void ForgetStopRequest() override { abort_ = false; }
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressText(const std::string&) override {}
    // The data bytes of each record or page, for the speed shown.
    void SetProgressItemBytes(std::vector<int> bytes) override { itemBytes_ = std::move(bytes); }

    // Hands the progress to `sink` instead of drawing a bar (several boards
    // share one display); `final` marks the end of the run.
    void SetProgressSink(std::function<void(const Progress&, bool final)> sink) { sink_ = std::move(sink); }

private:
    void DrawProgress(bool final);
    void ClearBar();

    FT_Device& device_;
    ConsoleLog& log_;
    int32_t userBaudRate_;
    std::vector<int> itemBytes_;
    bool abort_ = false;
    bool tty_;
    bool barShown_ = false;
    size_t barColumns_ = 0;  // of the bar drawn last
    int maximum_ = 0;
    int done_ = 0;
    long bytesDone_ = 0;
    int lastDecile_ = 0;
    int lastPercent_ = -1;
    std::function<void(const Progress&, bool)> sink_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace korvel::cli
