// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/many_boards.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/json_event.h"
#include "cli/target.h"
#include "device/registry.h"
#include "platform/console.h"
#include "ports/port_backends.h"
#include "ports/rfc2217/rfc2217.h"
#include "programmer/loader_session.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Each board starts as Running and gets one of the other three values once, under OutputMutex:
// from OpenBoard when it cannot be opened, or from its own thread when flashing ends. RunFlashMany
// starts threads only for boards still Running and, after joining them, turns the values into the
// table and the exit status.
enum class Result { Running, Succeeded, Failed, Stopped };

// One board's state from opening to the table. Display and the threads hold references into the
// vector of boards, so it gets its full size at once and is not resized afterwards.
struct Board {
    Target target;
    std::string name;
    std::unique_ptr<ConsoleLog> log;
    // Null until the board is opened; its thread takes null as the sign that opening is still to
    // be done.
    DevicePtr device;
    Progress progress;
    Result result = Result::Running;
    // Counted from the moment the board is open; stays zero when it could not be opened.
    Clock::duration time{};
    std::string failure;  // the failing log line
};

const char* ResultText(Result result) {
    switch (result) {
        case Result::Running: return "идёт";
        case Result::Succeeded: return "прошита";
        case Result::Failed: return "ошибка";
        case Result::Stopped: return "прервана";
    }
    return "";
}

// The words for JSON events, apart from ResultText so that a change in the text people read leaves
// programs reading the events alone.
const char* ResultWord(Result result) {
    switch (result) {
        case Result::Succeeded: return "ok";
        case Result::Failed: return "failed";
        case Result::Stopped: return "stopped";
        case Result::Running: break;
    }
    return "running";
}

// Width is counted in terminal columns, not bytes: "Плата" is 10 bytes but 5 columns, so a width
// of 8 adds 3 spaces. Longer text is returned whole, not cut.
std::string Padded(const std::string& utf8, size_t width) {
    const size_t shown = TextColumns(utf8);
    return shown >= width ? utf8 : utf8 + std::string(width - shown, ' ');
}

// The boards' progress lines at the foot of a terminal; log lines scroll
// above them. Every member runs with OutputMutex held.
class Display {
public:
    Display(std::vector<Board>& boards, std::FILE* out, bool shown, bool live)
        : boards_(boards), out_(out), shown_(shown), live_(shown && live) {}

    // With three rows drawn, the cursor goes up three lines and everything from there down is
    // cleared. Zeroing drawn_ makes a second call do nothing; otherwise it would wipe the log
    // lines above.
    void Erase() {
        if (!live_ || drawn_ == 0) return;
        platform::WriteText(out_, text::Format("\r\033[%dA\033[J", drawn_));
        drawn_ = 0;
    }

    // Erases first, so it may be called whether or not rows are on the screen. drawn_ must match
    // the number of rows written, as the next Erase goes up by it.
    void Draw() {
        if (!live_) return;
        Erase();
        for (const Board& board : boards_) platform::WriteText(out_, Row(board) + "\n");
        drawn_ = int(boards_.size());
        std::fflush(out_);
        lastDraw_ = Clock::now();
    }

    // A live display is redrawn at most every 100 ms and at each board's
    // end; without one, each tenth of the way is a line of its own.
    void Update(const Board& board, bool final) {
        if (!shown_) return;
        if (live_) {
            if (final || Clock::now() - lastDraw_ >= std::chrono::milliseconds(100)) Draw();
            return;
        }
        const Progress& p = board.progress;
        // Without a live display the end of a board prints nothing here. A maximum of 0 means
        // there is no count to show yet.
        if (final || p.maximum <= 0) return;
        // The index comes from the address, so `board` has to be an element of boards_ itself, not
        // a copy.
        int& decile = deciles_[size_t(&board - boards_.data())];
        // For 4, 12, 17 and 31 percent, lines come at 12 and 31: 4 is still in tenth 0, 17 is in
        // the same tenth as 12, and a skipped tenth is not made up for.
        if (p.percent / 10 <= decile) return;
        decile = p.percent / 10;
        platform::WriteText(
            out_, text::Format("[%s] Записано %d из %d (%d%%), %s, %ld байт/с\n", board.name.c_str(), p.done, p.maximum,
                               p.percent, Elapsed(p.elapsed).c_str(), p.bytesPerSecond));
        std::fflush(out_);
    }

private:
    std::string Row(const Board& board) const {
        const Progress& p = board.progress;
        // A result, once set, replaces the stage; before that a known maximum tells flashing from
        // erasing.
        const char* state = board.result != Result::Running ? ResultText(board.result)
                            : p.maximum > 0                 ? "прошивка"
                                                            : "стирание";
        return Padded(board.name, 20) + text::Format(" %5d/%-5d %3d%%  %s  %5ld байт/с  %s", p.done, p.maximum,
                                                     p.percent, Elapsed(p.elapsed).c_str(), p.bytesPerSecond, state);
    }

    std::vector<Board>& boards_;
    std::FILE* out_;
    bool shown_;
    bool live_;
    int drawn_ = 0;
    Clock::time_point lastDraw_{};
    // Sized from boards_, which is declared earlier and so already initialized; the vector must be
    // full when Display is built.
    std::vector<int> deciles_ = std::vector<int>(boards_.size(), 0);
};

// Every FTDI bridge attached, by serial number where it has one.
std::vector<Target> AttachedBridges() {
    // With --all this listing comes before RunFlashMany's own call, so the backends are installed
    // here too.
    ports::InstallPortBackends();
    std::vector<device::DeviceEntry> entries;
    device::ListDevicesWithPaths(entries);
    std::vector<Target> targets;
    for (const auto& entry : entries) {
        Target target;
        target.kind = entry.serialNumber.empty() ? Target::Kind::Port : Target::Kind::Device;
        target.key = entry.serialNumber.empty() ? entry.path : entry.serialNumber;
        targets.push_back(std::move(target));
    }
    return targets;
}

// With --json, each board's end is an event as soon as it comes.
void ReportResult(const Board& board, bool json) {
    if (!json) return;
    JsonEvent("result", board.name)
        .Add("result", ResultWord(board.result))
        .Add("seconds", std::chrono::duration<double>(board.time).count())
        .Add("message", board.result == Result::Succeeded ? "" : board.failure)
        .Write();
}

// Opens the board; a failure is its result, reported at once.
void OpenBoard(Board& board, const Options& options) {
    // Opened without the lock, so a slow board does not hold up the output of the others.
    board.device = OpenTarget(board.target, options.baudRate, *board.log);
    if (board.device) return;
    {
        // Other boards' redraws read every board's result, so it changes only under the lock.
        std::lock_guard lock(OutputMutex());
        // An opening that fails after Ctrl+C counts as stopped, not as the board's failure.
        board.result = Interrupted() ? Result::Stopped : Result::Failed;
        board.failure = board.log->lastMessage();
    }
    ReportResult(board, options.json);
}

// Runs once the threads are joined, so it reads the boards without the lock.
void PrintTable(const std::vector<Board>& boards) {
    size_t width = TextColumns("Плата");
    for (const Board& b : boards) width = std::max(width, TextColumns(b.name));
    std::string table = Padded("Плата", width) + "  Результат  Время     Причина\n";
    for (const Board& b : boards) {
        const std::string seconds = text::Decimal(std::chrono::duration<double>(b.time).count(), 1);
        // The time is right-aligned to 6 characters: a time of 4 gets 2 spaces in front. The
        // reason comes last and unpadded, and a row without one loses its trailing spaces.
        std::string row = Padded(b.name, width) + "  " + Padded(ResultText(b.result), 9) + "  " +
                          std::string(seconds.size() < 6 ? 6 - seconds.size() : 0, ' ') + seconds + " с  " +
                          (b.result == Result::Succeeded ? std::string() : b.failure);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        table += row + "\n";
    }
    platform::WriteText(stdout, table);
    std::fflush(stdout);
}

}  // namespace

int RunFlashMany(const Options& options, const programmer::HexFile& file) {
    InstallInterruptHandler();
    std::vector<Target> targets = options.allBoards ? AttachedBridges() : options.targets;
    if (targets.empty()) {
        // No Board exists yet to own a log, so this message gets one of its own.
        ConsoleLog log(stderr, options.quiet, options.json);
        log.Line("Не найдены устройства");
        log.ShowFailure();
        return kExitFailed;
    }
    std::vector<Board> boards(targets.size());
    // The rows are redrawn in place where the terminal moves its cursor on request.
    Display display(boards, stderr, !options.quiet && !options.json,
                    CanRedraw(stderr) && platform::TakesCursorMoves(stderr));
    for (size_t i = 0; i < boards.size(); ++i) {
        Board& board = boards[i];
        board.target = targets[i];
        board.name = BoardName(board.target);
        board.log = std::make_unique<ConsoleLog>(stderr, options.quiet, options.json);
        board.log->SetBoard(board.name, true);
        // A log line wipes the rows first and draws them again beneath itself, which keeps the
        // rows at the foot.
        board.log->SetBeforeLine([&display] { display.Erase(); });
        board.log->SetAfterLine([&display] { display.Draw(); });
    }
    // Local ports open on this thread, where the application object lives
    // (Qt's serial ports want it); a network port opens on its board's own
    // thread, so that a server that is slow to answer holds up no other board.
    ports::InstallPortBackends();
    for (Board& board : boards)
        if (!ports::rfc2217::ParseRfc2217Path(board.target.key) || board.target.kind != Target::Kind::Port)
            OpenBoard(board, options);
    {
        std::lock_guard lock(OutputMutex());
        display.Draw();
    }

    // Declared after the boards and the display, so even when an exception unwinds, the threads
    // are joined before what they refer to is destroyed.
    std::vector<std::jthread> threads;
    for (Board& board : boards) {
        // A board that failed to open has its result already and gets no thread.
        if (board.result != Result::Running) continue;
        threads.emplace_back([&board, &display, &options, &file] {
            // Only a network port is still unopened here.
            if (!board.device) OpenBoard(board, options);
            if (!board.device) {
                std::lock_guard lock(OutputMutex());
                display.Update(board, true);
                return;
            }
            // Started after opening, so a slow connection does not count as flashing time.
            const auto started = Clock::now();
            ConsoleHost host(*board.device, *board.log, options.baudRate);
            // The host's own bar would fight the shared display for the terminal.
            board.log->SetBeforeLine([&display] { display.Erase(); });
            host.SetProgressSink([&board, &display](const Progress& progress, bool final) {
                std::lock_guard lock(OutputMutex());
                // Copied under the lock because any board's redraw reads the progress of all.
                board.progress = progress;
                display.Update(board, final);
            });
            // ParseOptions refuses --fast together with --data, so only the program memory call
            // takes a fast rate.
            const programmer::FlashOutcome outcome =
                options.dataMemory ? programmer::FlashData(*board.device, host, file.value())
                                   : programmer::Flash(*board.device, host, file.value(), {options.fastBaudRate});
            std::string failure = board.log->lastMessage();
            // When the failure ended with a cause line, the table keeps the
            // loader's line and adds the system's own words.
            if (const FT_OsError cause = board.device->LastOsError();
                outcome == programmer::FlashOutcome::Failed && !cause.Text.empty() && failure == FT_CauseLine(cause))
                failure = board.log->previousMessage() + " (" + cause.Text + ")";
            {
                // Time, result and reason change together, so a redraw from another thread cannot
                // see half of them.
                std::lock_guard lock(OutputMutex());
                board.time = Clock::now() - started;
                board.result = outcome == programmer::FlashOutcome::Succeeded ? Result::Succeeded
                               : outcome == programmer::FlashOutcome::Stopped ? Result::Stopped
                                                                              : Result::Failed;
                if (board.result != Result::Succeeded) board.failure = failure;
                display.Update(board, true);
            }
            ReportResult(board, options.json);  // takes the output lock itself
        });
    }
    threads.clear();  // joins every board
    // Closed on this thread, where the local ports were opened, and only when no thread uses them.
    for (Board& board : boards) board.device.reset();

    bool allSucceeded = true;
    for (const Board& board : boards) allSucceeded = allSucceeded && board.result == Result::Succeeded;
    if (!options.json) PrintTable(boards);
    // Ctrl+C decides the status even if every board was programmed by then.
    if (Interrupted()) return kExitInterrupted;
    return allSucceeded ? kExitOk : kExitFailed;
}

}  // namespace korvel::cli
