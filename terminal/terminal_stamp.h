// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time stamps at the start of the terminal's lines.
#include <chrono>
#include <string>
#include <string_view>

namespace korvel::terminal {

// "[hh:mm:ss.mmm] " in local time.
std::string LineStamp(std::chrono::system_clock::time_point when);

// Follows where the shown text's lines start, across reads, and puts a stamp
// there when asked. Lines break as the pane breaks them: after LF, CR, and the
// pairs CR LF and LF CR (a pair is one break, also when split between reads).
class LineStamper {
public:
    // The text to show for one read's rendering `shown`. An empty `stamp` only
    // follows the lines. Text mode: `stamp` goes before the first character of
    // each line. Binary mode: the read starts a line of its own with `stamp`
    // (after a LF unless a line has just started).
    std::string Take(std::string_view shown, bool binary, std::string_view stamp);
    // The pane is empty again: the next character starts a line.
    void Reset();

private:
    bool atLineStart_ = true;
    char openBreak_ = 0;  // the last character, if a break that its partner may join
};

}  // namespace korvel::terminal
