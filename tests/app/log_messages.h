// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's log as the tests compare it: the messages without their time
// stamps.
#include <cstddef>
#include <string>
#include <vector>

#include "app/headless/headless_ui.h"

namespace korvel::app::testing {

// The messages of the log lines from line `from` on.
inline std::vector<std::string> LogMessages(const HeadlessUi& ui, size_t from = 0) {
    std::vector<std::string> messages;
    for (size_t i = from; i < ui.LogLines().size(); ++i) {
        const std::string& line = ui.LogLines()[i];
        const size_t end = line.find("]: ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 3));
    }
    return messages;
}

}  // namespace korvel::app::testing
