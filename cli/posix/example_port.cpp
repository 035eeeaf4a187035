// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help.h"

namespace korvel::cli {

// An FT232R bridge's first port under Linux's ftdi_sio driver.
const char* ExamplePort() { return "/dev/ttyUSB0"; }

}  // namespace korvel::cli
