// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/posix/line_settings.h"

namespace korvel::ports::posix {

void MakeRawLine(termios& settings) {
    ::cfmakeraw(&settings);
    // CLOCAL: the board has no carrier line to wait for; CREAD: receive.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    SetFraming(settings, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    SetFlow(settings, FT_FLOW_NONE, 0, 0);
}

FT_STATUS SetFraming(termios& settings, uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    tcflag_t size = 0;
    switch (wordLength) {
        case FT_BITS_8: size = CS8; break;
        case FT_BITS_7: size = CS7; break;
        default: return FT_INVALID_PARAMETER;
    }
    tcflag_t stops = 0;
    switch (stopBits) {
        case FT_STOP_BITS_1: break;
        case FT_STOP_BITS_2: stops = CSTOPB; break;
        default: return FT_INVALID_PARAMETER;  // 1.5 stop bits do not exist on Linux
    }
    // Mark and space are a parity bit stuck at 1 or 0 (CMSPAR, PARODD telling which).
    tcflag_t check = 0;
    switch (parity) {
        case FT_PARITY_NONE: break;
        case FT_PARITY_ODD: check = PARENB | PARODD; break;
        case FT_PARITY_EVEN: check = PARENB; break;
        case FT_PARITY_MARK: check = PARENB | CMSPAR | PARODD; break;
        case FT_PARITY_SPACE: check = PARENB | CMSPAR; break;
        default: return FT_INVALID_PARAMETER;
    }
    settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    settings.c_cflag |= size | stops | check;
    // A byte that arrives with a parity or framing error is passed on as it
    // came, as the bridge passes it; nothing is marked or dropped.
    settings.c_iflag &= ~(INPCK | PARMRK);
    settings.c_iflag |= IGNPAR;
    return FT_OK;
}

FT_STATUS SetFlow(termios& settings, uint16_t mode, uint8_t xon, uint8_t xoff) {
    switch (mode) {
        case FT_FLOW_NONE:
        case FT_FLOW_RTS_CTS:
        case FT_FLOW_XON_XOFF: break;
        case FT_FLOW_DTR_DSR: return FT_NOT_SUPPORTED;
        default: return FT_INVALID_PARAMETER;
    }
    settings.c_cflag &= ~CRTSCTS;
    // The bridge resumes only on its XON character, so IXANY stays off.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (mode == FT_FLOW_RTS_CTS) settings.c_cflag |= CRTSCTS;
    if (mode == FT_FLOW_XON_XOFF) {
        settings.c_iflag |= IXON | IXOFF;
        settings.c_cc[VSTART] = xon;
        settings.c_cc[VSTOP] = xoff;
    }
    return FT_OK;
}

}  // namespace korvel::ports::posix
