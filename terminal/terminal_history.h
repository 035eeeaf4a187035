// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines sent from the edit, walked with Up and Down as a shell does.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::terminal {

class SendHistory {
public:
    static constexpr size_t kLimit = 50;

    // A line that was sent; the walk starts again from the newest. A line equal
    // to the newest one is not kept twice.
    void Add(std::string_view line);
    // The next older line; `current` (the edit's text) is kept when the walk
    // starts, to come back to. Nothing when there is no older line.
    std::optional<std::string> Older(std::string_view current);
    // The next newer line, or the kept text after the newest. Nothing when not walking.
    std::optional<std::string> Newer();

private:
    std::deque<std::string> lines_;
    size_t position_ = 0;  // lines_.size() while not walking
    std::string draft_;
};

}  // namespace korvel::terminal
