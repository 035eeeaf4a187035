// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manual pages' lists of commands and options, made from the very texts
// --help prints, so that a page cannot leave out what the program takes.
#include <string>
#include <string_view>

namespace korvel::tools {

// Text for roff: backslashes, minus signs and a leading dot or quote escaped.
std::string RoffText(std::string_view text);

// A help text as roff: its paragraphs as paragraphs, its two-column lists
// (an option or a command, then what it does) as tagged paragraphs.
std::string HelpAsRoff(std::string_view help);

// korvel-cli's page: `page` with @SYNOPSIS@, @COMMANDS@ and @OPTIONS@ lines
// replaced by every command's usage lines, every command's own help and the
// options of the whole usage.
std::string CliManPage(std::string_view page);

// The window's page: `page` with its @OPTIONS@ line replaced by the window's options.
std::string WindowManPage(std::string_view page);

}  // namespace korvel::tools
