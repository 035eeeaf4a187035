// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "tests/device/pty_pair.h"

namespace korvel::device::testing {

uint32_t PtyPair::SlaveSpeed() const {
    termios2 settings{};
    if (::ioctl(slave_, TCGETS2, &settings) != 0) return 0;
    return settings.c_ospeed;
}

}  // namespace korvel::device::testing
