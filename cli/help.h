// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What korvel-cli says to --help, in Russian.
#include "cli/options.h"

namespace korvel::cli {

// The whole usage for Command::Help, else that command's own help.
const char* HelpText(Command command);

}  // namespace korvel::cli
