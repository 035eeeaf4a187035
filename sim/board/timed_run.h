// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program run on the virtual board for a stretch of the board's own time, as
// fast as the host goes: what a grader or a quick check wants, where the
// terminal would wait in real time. The board must be in instant mode, its
// flash holding the program.
//
// The run talks to the board as the terminal does, through the bridge's host
// side: the program's output comes through the bridge at the line's speed, and
// the input goes out from the start, paced by the line.
#include <cstdint>
#include <memory>
#include <string>

#include "sim/board/board.h"

namespace korvel::sim {

class TimedRun {
public:
    // How far one pass moves the clock at most: the terminal's poll period,
    // so the input and output interleave as finely as in a terminal.
    static constexpr SimTime kSlice = Board::kPollPeriod;

    // `quietFirst`: the input waits until the program has sent nothing for
    // that long, as a person at the terminal waits for a greeting to end (a
    // simple firmware does not read its UART while it talks); zero sends it
    // from the start.
    TimedRun(std::shared_ptr<Board> board, uint32_t baudRate, std::string input, SimTime quietFirst = {});
    TimedRun(const TimedRun&) = delete;
    TimedRun& operator=(const TimedRun&) = delete;
    // Closes the board, which saves a flash file it keeps.
    ~TimedRun();

    // Opens the board at the run's speed (8N1) and resets the chip into the
    // user program; the run's time starts when it leaves reset.
    HostStatus Start();
    // Runs one pass, at most up to `until` of the run's time, appending what
    // reached the host meanwhile.
    HostStatus Step(SimTime until, std::string& received);
    // Takes what the program sent before the end and the bridge still holds.
    HostStatus Finish(std::string& received);

    // The run's time so far.
    SimTime Elapsed() const { return board_->Now() - start_; }

private:
    std::shared_ptr<Board> board_;
    uint32_t baudRate_;
    std::string input_;
    SimTime quietFirst_;
    size_t sent_ = 0;
    SimTime start_{};
    SimTime lastReceived_{};  // on the board's clock
    SimTime inputStart_{};
};

}  // namespace korvel::sim
