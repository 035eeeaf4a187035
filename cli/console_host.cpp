// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console_host.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include "cli/json_event.h"
#include "platform/console.h"
#include "text/format.h"
#include "text/log_line.h"

namespace korvel::cli {

std::string Elapsed(std::chrono::steady_clock::duration d) {
    const long s = long(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    return text::Format("%02ld:%02ld", s / 60, s % 60);
}

std::mutex& OutputMutex() {
    static std::mutex mutex;
    return mutex;
}

size_t TextColumns(std::string_view utf8) {
    return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

bool CanRedraw(std::FILE* out) {
    const char* term = std::getenv("TERM");
    return platform::IsTerminal(out) && !(term && std::string_view(term) == "dumb");
}

bool Interrupted() { return platform::Interrupted(); }

void InstallInterruptHandler() { platform::InstallInterruptHandler(); }

ConsoleLog::ConsoleLog(std::FILE* out, bool quiet, bool json)
    : out_(out), quiet_(quiet), json_(json), separator_(text::LocaleTimeSeparator()) {}

void ConsoleLog::SetBoard(std::string board, bool prefixed) {
    board_ = std::move(board);
    prefixed_ = prefixed;
}

void ConsoleLog::Line(const std::string& message) {
    const std::string stamp = text::LogTimestamp(std::chrono::system_clock::now(), separator_);
    lastStamped_ = text::LogLine(stamp, message);
    if (prefixed_) lastStamped_ = "[" + board_ + "] " + lastStamped_;
    previousMessage_ = std::exchange(lastMessage_, message);
    if (json_) {
        JsonEvent("log", board_).Add("time", stamp).Add("message", message).Write();
        return;
    }
    if (quiet_) return;
    std::lock_guard lock(OutputMutex());
    if (beforeLine_) beforeLine_();
    platform::WriteText(out_, lastStamped_ + "\n");
    std::fflush(out_);
    if (afterLine_) afterLine_();
}

void ConsoleLog::ShowFailure() {
    if (quiet_ && !json_ && !lastStamped_.empty()) {
        std::lock_guard lock(OutputMutex());
        platform::WriteText(out_, lastStamped_ + "\n");
        std::fflush(out_);
    }
}

ConsoleHost::ConsoleHost(FT_Device& device, ConsoleLog& log, int32_t userBaudRate)
    : device_(device), log_(log), userBaudRate_(userBaudRate), tty_(CanRedraw(log.out())) {
    log_.SetBeforeLine([this] { ClearBar(); });
}

ConsoleHost::~ConsoleHost() { log_.SetBeforeLine(nullptr); }

void ConsoleHost::LogMessage(const std::string& utf8) { log_.Line(utf8); }

void ConsoleHost::BeginOperation() { device_.SetBaudRate(programmer::LOADER_BAUD_RATE); }

void ConsoleHost::EndOperation() {
    device_.SetBaudRate(uint32_t(userBaudRate_));
    if (barShown_) {
        DrawProgress(true);
        std::lock_guard lock(OutputMutex());
        platform::WriteText(log_.out(), "\n");
        std::fflush(log_.out());
        barShown_ = false;
        barColumns_ = 0;
    } else if (log_.json() || sink_) {
        DrawProgress(true);
    }
}

void ConsoleHost::ProcessMessages() {
    if (Interrupted()) abort_ = true;
}

void ConsoleHost::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void ConsoleHost::SetProgressMaximum(int maximum) {
    maximum_ = maximum;
    done_ = 0;
    bytesDone_ = 0;
    lastDecile_ = 0;
    lastPercent_ = -1;
    started_ = std::chrono::steady_clock::now();
}

void ConsoleHost::SetProgressPosition(int position) {
    // The position runs one ahead of the records (or pages) acknowledged.
    done_ = position - 1;
    if (done_ >= 1 && size_t(done_) <= itemBytes_.size()) bytesDone_ += itemBytes_[size_t(done_) - 1];
    DrawProgress(false);
}

void ConsoleHost::ClearBar() {
    // Runs with OutputMutex held, from the log's hook.
    // Spaces over the bar, not an escape sequence: a Windows console may not take those.
    if (barShown_) {
        platform::WriteText(log_.out(), "\r" + std::string(barColumns_, ' ') + "\r");
        barShown_ = false;
        barColumns_ = 0;
    }
}

void ConsoleHost::DrawProgress(bool final) {
    if (maximum_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const int percent = int(long(done_) * 100 / maximum_);
    const long speed = seconds > 0 ? long(double(bytesDone_) / seconds) : 0;
    if (log_.json()) {
        // One event per percent reached.
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        JsonEvent("progress", log_.board())
            .Add("records", (long long)done_)
            .Add("total", (long long)maximum_)
            .Add("percent", (long long)percent)
            .Add("bytes_per_second", (long long)speed)
            .Add("seconds", seconds)
            .Write();
        return;
    }
    if (sink_) {
        sink_(Progress{done_, maximum_, percent, speed, now - started_}, final);
        return;
    }
    if (log_.quiet()) return;
    std::lock_guard lock(OutputMutex());
    if (tty_) {
        // Redraw at most every 50 ms, and always at the end.
        if (!final && barShown_ && done_ < maximum_ && now - lastDraw_ < std::chrono::milliseconds(50)) return;
        lastDraw_ = now;
        constexpr int kWidth = 30;
        const int filled = done_ * kWidth / maximum_;
        std::string bar(size_t(filled), '#');
        bar.append(size_t(kWidth - filled), '.');
        const std::string line = text::Format("[%s] %d/%d %3d%%  %s  %ld байт/с", bar.c_str(), done_, maximum_, percent,
                                              Elapsed(now - started_).c_str(), speed);
        // Back to the line's start, and spaces over what a longer bar left.
        const size_t columns = TextColumns(line);
        platform::WriteText(log_.out(),
                            "\r" + line + std::string(barColumns_ > columns ? barColumns_ - columns : 0, ' '));
        std::fflush(log_.out());
        barColumns_ = columns;
        barShown_ = true;
    } else if (!final) {
        const int decile = percent / 10;
        if (decile > lastDecile_) {
            lastDecile_ = decile;
            platform::WriteText(log_.out(), text::Format("Записано %d из %d (%d%%), %s, %ld байт/с\n", done_, maximum_,
                                                         percent, Elapsed(now - started_).c_str(), speed));
            std::fflush(log_.out());
        }
    }
}

void LogCause(ConsoleLog& log, const FT_OsError& error) {
    if (const std::string cause = FT_CauseLine(error); !cause.empty()) log.Line(cause);
}

}  // namespace korvel::cli
