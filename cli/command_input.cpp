// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_input.h"

#include <chrono>
#include <utility>

#include "platform/console.h"

namespace korvel::cli {

void CommandInput::Take(int milliseconds) {
    if (ended_) return;
    char chunk[4096];
    const long long n = platform::ReadStandardInput(chunk, sizeof chunk, std::chrono::milliseconds(milliseconds));
    if (n < 0)
        ended_ = true;
    else
        buffer_.append(chunk, size_t(n));
}

std::optional<std::string> CommandInput::Next() {
    for (;;) {
        if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (ended_) {
            // A last line without its line feed is a line all the same.
            if (buffer_.empty()) return std::nullopt;
            return std::exchange(buffer_, std::string());
        }
        Take(100);
    }
}

bool CommandInput::Ended() {
    Take(0);
    return ended_ && buffer_.empty();
}

}  // namespace korvel::cli
