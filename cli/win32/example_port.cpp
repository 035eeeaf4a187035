// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help.h"

namespace korvel::cli {

// COM1 and COM2 are often the machine's own; a USB bridge usually comes after them.
const char* ExamplePort() { return "COM3"; }

}  // namespace korvel::cli
