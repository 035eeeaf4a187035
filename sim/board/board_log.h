// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the board saw, for tests of the layers above it: line changes, resets,
// bytes from the host and loader packets, each with the board's virtual time
// and the steady-clock time at which the board learned of it (for a line
// change, the moment of the host's call).
#include <chrono>
#include <cstdint>
#include <optional>

#include "sim/board/sim_time.h"

namespace korvel::sim {

enum class BoardEventKind {
    PowerOn,  // the board was made; its user program starts
    Open,     // the host opened the device
    Close,
    Dtr,             // value: 1 asserted, 0 released
    Rts,             // value: 1 asserted, 0 released
    BaudRate,        // value: the rate asked for
    DataFormat,      // value: word length << 16 | stop bits << 8 | parity, as asked for
    ResetHeld,       // DTR asserted: the chip stops
    LoaderStarted,   // reset released with RTS asserted
    ProgramStarted,  // reset released with RTS released
    HostByte,        // value: a byte the host sent, as it sent it, when it reached the chip
    LoaderPacket,    // value: the command byte; see address, length, reply
    Purge,           // value: the D2XX purge mask
    Unplugged,
};

struct BoardEvent {
    BoardEventKind kind = BoardEventKind::PowerOn;
    SimTime at{};
    std::chrono::steady_clock::time_point wall;
    uint32_t value = 0;
    // Loader packets only.
    uint32_t address = 0;
    uint32_t length = 0;
    std::optional<uint8_t> reply;
    bool carriedOut = false;
};

}  // namespace korvel::sim
