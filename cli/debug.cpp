// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli debug: the program goes into a virtual board of its own (its
// memory thrown away at the end unless --simulator-flash names a file), and
// the console drives the board's processor, command by command, from
// standard input.
#include <cstdio>
#include <string>

#include "base/result.h"
#include "cli/command_input.h"
#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/debug_console.h"
#include "cli/judged_run.h"
#include "cli/target.h"
#include "platform/console.h"
#include "platform/path.h"
#include "programmer/hex_file.h"
#include "sim/backend/sim_board_controls.h"
#include "sim/board/board.h"
#include "sim/debug/debugger.h"
#include "sim/diagnose/diagnosis.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

using MadeBoard = Result<std::shared_ptr<sim::Board>>;

// The board with the program in its flash, or why not: the file, or the
// board's flash file that cannot be used.
MadeBoard MakeBoard(const Options& options) {
    const programmer::HexFile file = programmer::ReadHexFile(options.hexFile, programmer::HexMemory::Program);
    if (!file) return MadeBoard::Fail(file.error());
    MadeBoard board = MakeProgramBoard(options.target.simulatorFlash, file.value());
    if (!board) return board;
    if (std::string error = board.value()->TakeFlashFileError(); !error.empty())
        return MadeBoard::Fail(std::move(error));
    return board;
}

}  // namespace

int RunDebug(const Options& options) {
    const auto started = std::chrono::steady_clock::now();
    ConsoleLog log = MakeLog(options);
    InstallInterruptHandler();
    MadeBoard made = MakeBoard(options);
    if (!made) {
        log.Line(made.error());
        log.ShowFailure();
        ReportResult(log, kExitUsage, started);
        return kExitUsage;
    }
    const std::shared_ptr<sim::Board> board = std::move(made.value());
    const auto controls = sim::MakeSimControls(board);
    WireSimulator(options.target, *controls, log);
    sim::Aduc842Cpu* cpu = board->RestartProcessor();
    if (!cpu) {
        log.Line(text::Format("В файле %s нет кода для памяти программ.", options.hexFile.c_str()));
        log.ShowFailure();
        ReportResult(log, kExitUsage, started);
        return kExitUsage;
    }
    auto info = sim::debug::DebugInfo::Beside(platform::PathFromUtf8(options.hexFile));
    log.Line(info ? "Отладочная информация прочитана: строки исходного текста и переменные."
                  : "Файла .cdb рядом с программой нет: отладка по адресам.");
    sim::debug::Debugger debugger(*cpu, std::move(info));
    DebugConsole console(debugger, {options.json, options.binary, options.cp866, log.board()});

    CommandInput input;
    // The end of the input stops a program that runs, and then the session.
    console.SetInputEnded([&input] { return input.Ended(); });
    const bool prompt = !options.json && platform::IsTerminal(stdin);
    for (;;) {
        if (prompt) {
            std::fputs("(korvel) ", stdout);
            std::fflush(stdout);
        }
        const auto line = input.Next();
        if (!line) {
            if (prompt) std::fputc('\n', stdout);
            break;
        }
        // Ctrl+C at the prompt is not meant for the next run.
        platform::ForgetInterrupt();
        if (!console.Execute(*line)) break;
    }
    std::fflush(stdout);
    // What the chip tells about the session's run, where the debugger
    // stopped it aside.
    const sim::debug::DebugInfo* lines = debugger.Info() ? &*debugger.Info() : nullptr;
    if (cpu->cycles() > 0)
        for (const std::string& finding :
             sim::Diagnose(*cpu, {uint32_t(options.baudRate), cpu->tally().sbufWrites, lines, false}))
            log.Line(finding);
    // What the program wrote to its data memory goes to the flash file now,
    // so that a save that fails is this run's failure.
    board->SetFlash(board->GetFlash());
    return FinishCommand(log, kExitOk, started, controls.get());
}

}  // namespace korvel::cli
