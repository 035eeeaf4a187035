// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What korvel-cli says to --help, in Russian.
#include <string>

#include "cli/options.h"

namespace korvel::cli {

// The whole usage for Command::Help, else that command's own help; its
// examples name a serial port as this system does.
std::string HelpText(Command command);

// A serial port as this system names it, for the examples: "/dev/ttyUSB0", "COM3".
const char* ExamplePort();

// Where the user's guide is, for the end of the whole usage: one line, or the
// places it was looked for when it is missing.
std::string GuideText();

}  // namespace korvel::cli
