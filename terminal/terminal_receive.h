// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the board sent, on its way to the screen: rendered as the terminal
// shows it, stamped where lines start, and kept in the live log when one is
// open. The window's terminal and korvel-cli monitor share it.
#include <string>
#include <string_view>

#include "terminal/terminal_live_log.h"
#include "terminal/terminal_stamp.h"

namespace korvel::terminal {

class ReceivedText {
public:
    // The text to show, empty when there is none (NUL-hidden text, say).
    // `logFailed` is set when the live log could not take it: it is closed then.
    std::string Take(std::string_view bytes, bool binary, bool cp866, std::string_view stamp, bool& logFailed);
    LiveLog& Log() { return log_; }
    // The pane was cleared: the next text starts a line.
    void StartOver() { stamper_.Reset(); }

private:
    LineStamper stamper_;
    LiveLog log_;
};

}  // namespace korvel::terminal
