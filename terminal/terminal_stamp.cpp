// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_stamp.h"

#include "text/log_line.h"

namespace korvel::terminal {

std::string LineStamp(std::chrono::system_clock::time_point when) {
    // The log's stamp without its date.
    const std::string full = text::LogTimestamp(when, ":");
    return "[" + full.substr(full.find(' ') + 1) + "] ";
}

std::string LineStamper::Take(std::string_view shown, bool binary, std::string_view stamp) {
    std::string out;
    if (shown.empty()) return out;
    out.reserve(shown.size() + stamp.size() + 1);
    if (binary) {
        if (!stamp.empty()) {
            if (!atLineStart_) out += '\n';
            out.append(stamp);
        }
        out.append(shown);
        atLineStart_ = false;
        openBreak_ = 0;
        return out;
    }
    // CR and LF are single bytes of UTF-8 that no other character contains.
    for (const char c : shown) {
        const bool isBreak = c == '\n' || c == '\r';
        if (isBreak && openBreak_ != 0 && openBreak_ != c) {
            // The second half of a pair: still the same break.
            openBreak_ = 0;
            out += c;
            continue;
        }
        if (atLineStart_) out.append(stamp);
        atLineStart_ = isBreak;
        openBreak_ = isBreak ? c : 0;
        out += c;
    }
    return out;
}

void LineStamper::Reset() {
    atLineStart_ = true;
    openBreak_ = 0;
}

}  // namespace korvel::terminal
