// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's log as the tests compare it: the messages without their time
// stamps, and the seconds a programming run took shown as "#".
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "app/headless/headless_ui.h"

namespace korvel::app::testing {

// The last line of a programming run that succeeded, its seconds masked.
inline constexpr char kTimeTakenNormal[] = "Прошивка заняла # с (обычный режим, 9600 бит/с).";
inline constexpr char kTimeTakenFast[] = "Прошивка заняла # с (быстрый режим, 115200 бит/с).";

// "Прошивка заняла 7,3 с (...)" as "Прошивка заняла # с (...)"; any other
// form of the figure is left for the comparison to show.
inline std::string MaskSecondsTaken(const std::string& message) {
    static const std::regex taken("^(Прошивка заняла )[0-9]+,[0-9]( с )");
    return std::regex_replace(message, taken, "$1#$2");
}

// The messages of the log lines from line `from` on.
inline std::vector<std::string> LogMessages(const HeadlessUi& ui, size_t from = 0) {
    std::vector<std::string> messages;
    for (size_t i = from; i < ui.LogLines().size(); ++i) {
        const std::string& line = ui.LogLines()[i];
        const size_t end = line.find("]: ");
        messages.push_back(MaskSecondsTaken(end == std::string::npos ? line : line.substr(end + 3)));
    }
    return messages;
}

}  // namespace korvel::app::testing
