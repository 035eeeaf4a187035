// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli run: a program on the virtual board for a number of the board's
// own seconds, as fast as the machine goes, then done. What the program sent
// is shown as the monitor shows it; a teacher's script checks it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/json_event.h"
#include "cli/target.h"
#include "platform/path.h"
#include "programmer/hex_file.h"
#include "sim/backend/sim_board_controls.h"
#include "sim/board/timed_run.h"
#include "terminal/terminal_file_send.h"
#include "terminal/terminal_receive.h"
#include "terminal/terminal_send.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(sim::SimTime t) { return std::chrono::duration<double>(t).count(); }

using Input = Result<std::string>;
using MadeBoard = Result<std::shared_ptr<sim::Board>>;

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

// The board with the program in its flash, or why not.
MadeBoard MakeBoard(const Options& options, const std::vector<programmer::HexRecord>& records) {
    sim::BoardOptions boardOptions;
    boardOptions.timing = sim::TimingMode::Instant;
    // Without a file of its own the run leaves no trace: the memory is thrown away.
    boardOptions.flashFile = platform::PathFromUtf8(options.target.simulatorFlash);
    MadeBoard made = sim::Board::Create(boardOptions);
    if (!made) return made;
    sim::Flash flash = made.value()->GetFlash();
    flash.EraseProgram();
    for (const programmer::HexRecord& r : records)
        flash.ProgramBytes(r.record.address, std::span<const uint8_t>(r.record.data, r.record.count));
    made.value()->SetFlash(flash);
    return made;
}

class Shown {
public:
    Shown(const Options& options, const ConsoleLog& log) : options_(options), log_(log) {}

    void Add(const std::string& bytes, double seconds) {
        if (bytes.empty()) return;
        bool logFailed = false;  // no live log here
        const std::string shown = received_.Take(bytes, options_.binary, options_.cp866, "", logFailed);
        if (options_.json)
            JsonEvent("received", log_.board()).Add("seconds", seconds).Add("text", shown).Write();
        else
            std::fwrite(shown.data(), 1, shown.size(), stdout);
    }

private:
    const Options& options_;
    const ConsoleLog& log_;
    terminal::ReceivedText received_;
};

}  // namespace

int RunSimulated(const Options& options) {
    const auto started = Clock::now();
    ConsoleLog log = MakeLog(options);
    InstallInterruptHandler();
    const programmer::HexFile file = programmer::ReadHexFile(options.hexFile);
    Input input = file ? RunInput(options) : Input::Fail(file.error());
    MadeBoard made = input ? MakeBoard(options, file.value()) : MadeBoard::Fail(input.error());
    if (!made) {
        log.Line(made.error());
        log.ShowFailure();
        ReportResult(log, kExitUsage, started);
        return kExitUsage;
    }
    std::shared_ptr<sim::Board> board = std::move(made.value());
    WireSimulator(options.target, *sim::MakeSimControls(board), log);

    int status = kExitOk;
    Shown shown(options, log);
    const auto duration = std::chrono::duration_cast<sim::SimTime>(std::chrono::duration<double>(options.seconds));
    {
        // A typed line waits for the board's greeting to die down, as the
        // monitor waits; a file's bytes go from the start.
        const sim::SimTime quietFirst = options.sendText.empty() ? sim::SimTime{} : kQuietBeforeSend;
        sim::TimedRun run(board, uint32_t(options.baudRate), std::move(input.value()), quietFirst);
        sim::HostStatus result = run.Start();
        std::string received;
        while (result == sim::HostStatus::Ok && run.Elapsed() < duration && !Interrupted()) {
            result = run.Step(duration, received);
            shown.Add(received, Seconds(run.Elapsed()));
            received.clear();
        }
        if (result == sim::HostStatus::Ok) result = run.Finish(received);
        shown.Add(received, Seconds(run.Elapsed()));
        std::fflush(stdout);
        if (result == sim::HostStatus::InvalidBaudRate) {
            log.Line(text::Format("Ошибка: виртуальная плата не работает на скорости %d бит/с.", options.baudRate));
            status = kExitUsage;
        } else if (result != sim::HostStatus::Ok) {
            log.Line("Ошибка: виртуальная плата перестала отвечать.");
            status = kExitFailed;
        } else if (Interrupted()) {
            status = kExitInterrupted;
        } else {
            const double wall = std::chrono::duration<double>(Clock::now() - started).count();
            const double simulated = Seconds(run.Elapsed());
            log.Line(text::Format("Прогон: %s с времени платы за %s с, в %s раза быстрее реального.",
                                  text::Decimal(simulated, 2).c_str(), text::Decimal(wall, 2).c_str(),
                                  text::Decimal(wall > 0 ? simulated / wall : 0.0, 1).c_str()));
        }
    }
    // The board's last save of a flash file of its own came as it closed.
    if (const std::string error = board->TakeFlashFileError(); !error.empty()) {
        log.Line(error);
        if (status == kExitOk) status = kExitFailed;
    }
    if (status != kExitOk && status != kExitInterrupted) log.ShowFailure();
    ReportResult(log, status, started);
    return status;
}

}  // namespace korvel::cli
