// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The D2XX line settings written into a tty's termios: what the bridge's
// own driver would set, in the system's terms. Only the settings change
// here; the caller hands them to the tty.
#include <termios.h>

#include <cstdint>

#include "device/d2xx.h"

namespace korvel::ports::posix {

// A line that passes every byte as it is (no echo, no CR/LF mapping, no
// signal characters), with reads that never wait in the system: the
// caller waits itself, with its own time-outs. 8 data bits, 1 stop bit, no
// parity and no flow control, as a freshly opened bridge has.
void MakeRawLine(termios& settings);

// FT_INVALID_PARAMETER for a word length, stop bits or parity that a tty
// cannot carry (settings left as they were), otherwise FT_OK.
FT_STATUS SetFraming(termios& settings, uint8_t wordLength, uint8_t stopBits, uint8_t parity);

// FT_NOT_SUPPORTED for DTR/DSR, which a tty has no handshake for, and
// FT_INVALID_PARAMETER for an unknown mode (settings left as they were in
// both), otherwise FT_OK.
FT_STATUS SetFlow(termios& settings, uint16_t mode, uint8_t xon, uint8_t xoff);

}  // namespace korvel::ports::posix
