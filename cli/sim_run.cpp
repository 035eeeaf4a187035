// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli run: a program on the virtual board for a number of the board's
// own seconds, as fast as the machine goes, then done. What the program sent
// is shown as the monitor shows it; with --expect the command gives the
// verdict itself, and what the chip tells about the run comes with it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/expectation.h"
#include "cli/json_event.h"
#include "cli/judged_run.h"
#include "cli/program_file.h"
#include "cli/target.h"
#include "platform/console.h"
#include "sim/backend/sim_board_controls.h"
#include "terminal/terminal_file_send.h"
#include "terminal/terminal_send.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

using Input = Result<std::string>;

// What goes to the board: the file's bytes as they are, or the typed line as
// the terminal would send it; or why it cannot.
Input RunInput(const Options& options) {
    if (!options.inputFile.empty()) {
        auto bytes = terminal::ReadFileBytes(options.inputFile);
        if (!bytes) return Input::Fail(text::Format(terminal::kFileUnreadableFormat, options.inputFile.c_str()));
        return Input::Ok(std::move(*bytes));
    }
    if (options.sendText.empty()) return Input::Ok({});
    const terminal::SendBytes out = terminal::BuildSendBytes(options.sendText, options.binary, options.lineEnd);
    if (out.HasOddDigits())
        return Input::Fail(
            text::Format("Ошибка: введено нечётное количество шестнадцатеричных символов (%d).", out.oddDigits));
    return Input::Ok(out.bytes);
}

// The verdict as the last JSON object: pass or fail, why, what the chip tells.
void WriteVerdict(const ConsoleLog& log, bool pass, const std::string& reason, const std::string& diff,
                  const JudgedRun& run) {
    JsonEvent("verdict", log.board())
        .Add("verdict", pass ? "pass" : "fail")
        .Add("reason", reason)
        .Add("findings", run.findings)
        .Add("seconds", run.seconds)
        .Add("bytes", static_cast<long long>(run.bytes))
        .Add("diff", diff)
        .Write();
}

}  // namespace

int RunSimulated(const Options& options) {
    const auto started = Clock::now();
    ConsoleLog log = MakeLog(options);
    InstallInterruptHandler();
    const auto refuse = [&](const std::string& why, int status) {
        log.Line(why);
        log.ShowFailure();
        ReportResult(log, status, started);
        if (status == kExitFailed && options.json && !options.expectFile.empty())
            WriteVerdict(log, false, why, "", JudgedRun{});
        return status;
    };
    std::optional<Expectation> expected;
    if (!options.expectFile.empty()) {
        auto loaded = LoadExpectation(options);
        if (!loaded) return refuse("Ошибка: " + loaded.error(), kExitUsage);
        expected = std::move(loaded.value());
    }
    Result<ProgramFile> program = LoadProgram(options.hexFile);
    if (!program) {
        // A source that does not compile is the program's fault, a verdict;
        // a refused HEX file or a missing compiler is the caller's.
        const bool compiled = options.hexFile.ends_with(".c") && program.error() != kSdccMissing;
        return refuse(program.error(), compiled ? kExitFailed : kExitUsage);
    }
    Input input = RunInput(options);
    if (!input) return refuse(input.error(), kExitUsage);
    auto made = MakeProgramBoard(options.target.simulatorFlash, program.value().records);
    if (!made) return refuse(made.error(), kExitUsage);
    std::shared_ptr<sim::Board> board = std::move(made.value());
    WireSimulator(options.target, *sim::MakeSimControls(board), log);

    JudgedRunSettings settings;
    settings.seconds = options.seconds;
    settings.baudRate = uint32_t(options.baudRate);
    settings.input = std::move(input.value());
    // A typed line waits for the board's greeting to die down, as the
    // monitor waits; a file's bytes go from the start.
    if (!options.sendText.empty()) settings.quietFirst = kQuietBeforeSend;
    settings.binary = options.binary;
    settings.cp866 = options.cp866;
    settings.untilQuietMs = options.untilQuietMs;
    if (options.untilMatch && expected) settings.untilMatch = &*expected;

    int status = kExitOk;
    std::optional<JudgedRun> run;
    {
        const auto show = [&](const std::string& piece, double seconds) {
            if (options.json)
                JsonEvent("received", log.board()).Add("seconds", seconds).Add("text", piece).Write();
            else
                std::fwrite(piece.data(), 1, piece.size(), stdout);
        };
        run = RunJudged(board, settings, program.value().info ? &*program.value().info : nullptr, show);
        std::fflush(stdout);
        if (run->status == sim::HostStatus::InvalidBaudRate) {
            log.Line(text::Format("Ошибка: виртуальная плата не работает на скорости %d бит/с.", options.baudRate));
            status = kExitUsage;
        } else if (run->status != sim::HostStatus::Ok) {
            log.Line("Ошибка: виртуальная плата перестала отвечать.");
            status = kExitFailed;
        } else if (run->interrupted) {
            status = kExitInterrupted;
        } else {
            for (const std::string& finding : run->findings) log.Line(finding);
            const double wall = std::chrono::duration<double>(Clock::now() - started).count();
            log.Line(text::Format("Прогон: %s с времени платы за %s с, в %s раза быстрее реального.",
                                  text::Decimal(run->seconds, 2).c_str(), text::Decimal(wall, 2).c_str(),
                                  text::Decimal(wall > 0 ? run->seconds / wall : 0.0, 1).c_str()));
        }
    }
    // The board's last save of a flash file of its own came as it closed.
    if (const std::string error = board->TakeFlashFileError(); !error.empty()) {
        log.Line(error);
        if (status == kExitOk) status = kExitFailed;
    }
    std::string reason, diff;
    const bool judged = expected && status == kExitOk;
    if (judged) {
        reason = FirstDifference(*expected, run->shown);
        if (!reason.empty()) {
            diff = UnifiedDiff(*expected, run->shown);
            status = kExitFailed;
            if (!options.json) platform::WriteText(stderr, diff);
            log.Line("Вывод не совпал с ожидаемым: " + reason);
        } else {
            log.Line("Вывод совпал с ожидаемым.");
        }
    }
    if (status != kExitOk && status != kExitInterrupted && !judged) log.ShowFailure();
    ReportResult(log, status, started);
    if (judged && options.json) WriteVerdict(log, reason.empty(), reason, diff, *run);
    return status;
}

}  // namespace korvel::cli
