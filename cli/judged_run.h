// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One program's run on a virtual board of its own, as run and check make it:
// the board's seconds as fast as the host goes, stopped early once the
// expected output has come or the program has fallen silent, then what the
// chip itself tells about the run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/expectation.h"
#include "cli/options.h"
#include "cli/program_file.h"
#include "sim/board/board.h"

namespace korvel::cli {

struct JudgedRunSettings {
    double seconds = 0;        // the board's time at most
    uint32_t baudRate = 9600;  // the host line's, which the firmware should use too
    std::string input;         // sent from the start (after quietFirst)
    sim::SimTime quietFirst{};
    bool binary = false, cp866 = false;
    int untilQuietMs = 0;                     // 0: no early end on silence
    const Expectation* untilMatch = nullptr;  // stop once it matches
};

struct JudgedRun {
    sim::HostStatus status = sim::HostStatus::Ok;
    bool interrupted = false;
    std::string shown;   // as the monitor shows it
    double seconds = 0;  // of the board's time
    uint64_t bytes = 0;  // received by the host
    std::vector<std::string> findings;
};

// The board with the program in its flash (kept in memory unless
// `flashFile` names a file), or why not.
Result<std::shared_ptr<sim::Board>> MakeProgramBoard(const std::string& flashFile,
                                                     const std::vector<programmer::HexRecord>& records);

// Runs the program in the board's flash; `shown` gets each piece as it comes.
JudgedRun RunJudged(const std::shared_ptr<sim::Board>& board, const JudgedRunSettings& settings,
                    const sim::debug::DebugInfo* info,
                    const std::function<void(const std::string& piece, double seconds)>& shown = {});

}  // namespace korvel::cli
