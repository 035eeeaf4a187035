// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard input read as lines of commands, whose end can be looked for
// without waiting while a program runs.
#include <optional>
#include <string>

namespace korvel::cli {

class CommandInput {
public:
    // The next line without its line feed; none once the input has ended.
    std::optional<std::string> Next();
    // Without waiting: true once the input has ended and every line of it
    // has been taken.
    bool Ended();

private:
    // Reads what standard input has, waiting at most `milliseconds`.
    void Take(int milliseconds);

    std::string buffer_;
    bool ended_ = false;
};

}  // namespace korvel::cli
