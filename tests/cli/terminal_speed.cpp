// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "tests/cli/loader_stand_in.h"

namespace korvel::testing {

uint32_t TerminalSpeed(int fd) {
    termios2 settings{};
    return ::ioctl(fd, TCGETS2, &settings) == 0 ? settings.c_ospeed : 0;
}

}  // namespace korvel::testing
