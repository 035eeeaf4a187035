// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_receive.h"

#include "terminal/terminal_render.h"

namespace korvel::terminal {

std::string ReceivedText::Take(std::string_view bytes, bool binary, bool cp866, std::string_view stamp,
                               bool& logFailed) {
    logFailed = false;
    const std::string shown = RenderReceived(bytes, binary, cp866);
    if (shown.empty()) return {};
    // The lines are followed with stamps off too, so that switching them on
    // stamps the next line that starts, not the middle of one.
    std::string text = stamper_.Take(shown, binary, stamp);
    if (log_.IsOpen() && !log_.Append(text)) logFailed = true;
    return text;
}

}  // namespace korvel::terminal
