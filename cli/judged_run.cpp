// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/judged_run.h"

#include <chrono>
#include <span>

#include "cli/console_host.h"
#include "platform/path.h"
#include "sim/board/timed_run.h"
#include "sim/diagnose/diagnosis.h"
#include "terminal/terminal_receive.h"

namespace korvel::cli {
namespace {

// Prepares a virtual board with a program in its memory, then runs it in board time and gathers
// what is needed for a verdict. RunJudged expects a board that is already loaded, as
// MakeProgramBoard returns it. Each step's bytes become shown text, which feeds the callback and
// the early stop tests. A run that ends without a host error is finished and then diagnosed from
// the processor's state.
double Seconds(sim::SimTime t) { return std::chrono::duration<double>(t).count(); }

}  // namespace

Result<std::shared_ptr<sim::Board>> MakeProgramBoard(const std::string& flashFile,
                                                     const std::vector<programmer::HexRecord>& records) {
    sim::BoardOptions boardOptions;
    boardOptions.timing = sim::TimingMode::Instant;
    // Without a file of its own the run leaves no trace: the memory is thrown away.
    boardOptions.flashFile = platform::PathFromUtf8(flashFile);
    auto made = sim::Board::Create(boardOptions);
    if (!made) return made;
    sim::Flash flash = made.value()->GetFlash();
    // Erased first, so that addresses the records don't cover keep nothing of an earlier program.
    // All this happens on a local copy, which takes effect only with SetFlash.
    flash.EraseProgram();
    for (const programmer::HexRecord& r : records)
        flash.ProgramBytes(r.record.address, std::span<const uint8_t>(r.record.data, r.record.count));
    made.value()->SetFlash(flash);
    return made;
}

JudgedRun RunJudged(const std::shared_ptr<sim::Board>& board, const JudgedRunSettings& settings,
                    const sim::debug::DebugInfo* info,
                    const std::function<void(const std::string& piece, double seconds)>& shown) {
    JudgedRun outcome;
    const auto duration = std::chrono::duration_cast<sim::SimTime>(std::chrono::duration<double>(settings.seconds));
    const auto quiet = std::chrono::duration_cast<sim::SimTime>(std::chrono::milliseconds(settings.untilQuietMs));
    terminal::ReceivedText received;
    sim::SimTime lastReceived{};
    const auto take = [&](std::string& bytes, sim::SimTime at) {
        if (bytes.empty()) return;
        outcome.bytes += bytes.size();
        // Silence is measured from here. The time is that of the end of the step that brought the
        // bytes.
        lastReceived = at;
        bool logFailed = false;  // no live log here
        const std::string piece = received.Take(bytes, settings.binary, settings.cp866, "", logFailed);
        outcome.shown += piece;
        if (shown) shown(piece, Seconds(at));
        bytes.clear();
    };
    sim::TimedRun run(board, settings.baudRate, settings.input, settings.quietFirst);
    outcome.status = run.Start();
    std::string bytes;
    while (outcome.status == sim::HostStatus::Ok && run.Elapsed() < duration) {
        // Leaves the status at Ok, so an interrupted run is still finished and diagnosed.
        if (Interrupted()) {
            outcome.interrupted = true;
            break;
        }
        outcome.status = run.Step(duration, bytes);
        take(bytes, run.Elapsed());
        if (settings.untilMatch && outcome.bytes > 0 && Matches(*settings.untilMatch, outcome.shown)) break;
        // Silence before the first byte doesn't count: with 500 ms set, a program that first
        // prints at 800 ms isn't cut off.
        if (settings.untilQuietMs > 0 && outcome.bytes > 0 && run.Elapsed() - lastReceived >= quiet) break;
    }
    if (outcome.status == sim::HostStatus::Ok) outcome.status = run.Finish(bytes);
    // Finish can hand over last bytes; without this call they would miss the shown text and the
    // count given to Diagnose.
    take(bytes, run.Elapsed());
    outcome.seconds = Seconds(run.Elapsed());
    if (outcome.status == sim::HostStatus::Ok)
        board->InspectProcessor([&](sim::Aduc842Cpu& cpu) {
            outcome.findings = sim::Diagnose(cpu, {settings.baudRate, outcome.bytes, info});
        });
    return outcome;
}

}  // namespace korvel::cli
