// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line speed of a tty, any number of bits per second: Linux's termios2
// takes a speed as a number (BOTHER) where <termios.h> has no constant for
// it (7200, 14400, 128000, a typed 250000). Its header clashes with
// <termios.h>, so it is reached only through this call.
#include <cstdint>

namespace korvel::ports::posix {

// Sets both directions to `bitsPerSecond`; 0, or the errno of the refusal.
int SetLineSpeed(int fd, uint32_t bitsPerSecond);

}  // namespace korvel::ports::posix
