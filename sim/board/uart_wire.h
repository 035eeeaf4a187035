// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One asynchronous serial frame on a wire, as a receiver set to its own speed
// and format makes it out. Used both ways between the bridge and the chip, so
// that a wrong speed on either side garbles exactly as on a real line.
#include <cstdint>
#include <vector>

#include "sim/board/sim_time.h"

namespace korvel::sim {

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };

struct UartFormat {
    double baud = 9600.0;  // the rate really on the wire, bit/s
    uint8_t dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    uint8_t stopBits = 1;  // 1 or 2
    bool operator==(const UartFormat&) const = default;
};

// Bits of one frame: start, data, parity, stop.
uint32_t FrameBits(const UartFormat& format);
// Time one frame occupies the wire.
SimTime FrameTime(const UartFormat& format);

struct WireByte {
    uint8_t value = 0;
    bool framingError = false;  // the receiver's stop bit was sampled low
    bool parityError = false;
    bool operator==(const WireByte&) const = default;
};

// What a receiver set to `receiver` makes of one frame of `byte` sent in
// `sender`'s format on an otherwise idle line. The receiver starts on the
// falling edge of the start bit and samples the line in the middle of each of
// its own bit times; before and after the sender's frame the line is idle
// high. A start bit that is high at its middle is a false start and gives
// nothing. After its (first) stop bit the receiver waits for the next falling
// edge inside the sender's frame, so a faster receiver can make several bytes
// of one frame and a much slower one none. Bytes with a framing or parity
// error are delivered and flagged: the FT232R passes them on to the host and
// the 8051 UART in mode 1 loads them into SBUF whatever the stop bit.
// Nothing is received when either side's rate is 0 (a UART whose baud-rate
// clock is stopped).
std::vector<WireByte> ReceiveFrame(uint8_t byte, const UartFormat& sender, const UartFormat& receiver);

}  // namespace korvel::sim
