// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_history.h"

namespace korvel::terminal {

void SendHistory::Add(std::string_view line) {
    if (lines_.empty() || lines_.back() != line) lines_.emplace_back(line);
    if (lines_.size() > kLimit) lines_.pop_front();
    position_ = lines_.size();
    draft_.clear();
}

std::optional<std::string> SendHistory::Older(std::string_view current) {
    if (position_ == 0) return std::nullopt;
    if (position_ == lines_.size()) draft_ = current;
    return lines_[--position_];
}

std::optional<std::string> SendHistory::Newer() {
    if (position_ >= lines_.size()) return std::nullopt;
    ++position_;
    return position_ == lines_.size() ? draft_ : lines_[position_];
}

}  // namespace korvel::terminal
