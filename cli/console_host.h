#pragma once
// The command line's side of a loader operation: log lines on standard error,
// a progress display, Ctrl+C as the cancel button.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "loader_session.h"

namespace korvel::cli {

// Set by the SIGINT handler; read between records.
bool Interrupted();
void InstallInterruptHandler();

class ConsoleLog {
public:
    ConsoleLog(std::FILE* out, bool quiet);
    // Writes one time-stamped line (unless quiet); the last line is kept so
    // that a quiet run can still say why it failed.
    void Line(const std::string& message);
    // In quiet mode, prints the last line logged: the reason of a failure.
    void ShowFailure();
    std::FILE* out() const { return out_; }
    bool quiet() const { return quiet_; }
    // Called before a log line is written, so a live progress bar can step aside.
    void SetBeforeLine(std::function<void()> hook) { beforeLine_ = std::move(hook); }

private:
    std::FILE* out_;
    bool quiet_;
    std::string separator_;
    std::string lastStamped_;
    std::function<void()> beforeLine_;
};

// After a failure's line: why, as the system told it, when it did.
void LogCause(ConsoleLog& log, const FT_OsError& error);

class ConsoleHost : public programmer::OperationHost {
public:
    // `recordBytes` are the data bytes of each record, for the speed shown.
    ConsoleHost(FT_Device& device, ConsoleLog& log, int32_t userBaudRate,
                std::vector<int> recordBytes = {});
    // Takes its progress bar's hook out of the log, which outlives it.
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    void LogMessage(const std::string& utf8) override;
    void BeginOperation() override;
    void EndOperation() override;
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;
    bool& AbortRequested() override { return abort_; }
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressText(const std::string&) override {}

private:
    void DrawProgress(bool final);
    void ClearBar();

    FT_Device& device_;
    ConsoleLog& log_;
    int32_t userBaudRate_;
    std::vector<int> recordBytes_;
    bool abort_ = false;
    bool tty_;
    bool barShown_ = false;
    int maximum_ = 0;
    int done_ = 0;
    long bytesDone_ = 0;
    int lastDecile_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace korvel::cli
