// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/uart_wire.h"

#include <bit>
#include <cmath>

namespace korvel::sim {
namespace {

uint8_t DataMask(uint8_t dataBits) { return static_cast<uint8_t>((1u << dataBits) - 1u); }

bool ParityBit(uint8_t value, const UartFormat& format) {
    const bool oddOnes = std::popcount(static_cast<unsigned>(value & DataMask(format.dataBits))) % 2 != 0;
    switch (format.parity) {
        case Parity::Odd: return !oddOnes;
        case Parity::Even: return oddOnes;
        case Parity::Mark: return true;
        case Parity::Space:
        case Parity::None: break;
    }
    return false;
}

// The sender's line level during its bit time `k` (0 = start bit).
bool Level(uint8_t byte, const UartFormat& format, int64_t k) {
    if (k == 0) return false;
    if (k < 0) return true;
    if (k <= format.dataBits) return ((byte >> (k - 1)) & 1u) != 0;
    if (format.parity != Parity::None && k == format.dataBits + 1) return ParityBit(byte, format);
    return true;  // stop bits, then the idle line
}

}  // namespace

uint32_t FrameBits(const UartFormat& format) {
    return 1u + format.dataBits + (format.parity == Parity::None ? 0u : 1u) + format.stopBits;
}

SimTime FrameTime(const UartFormat& format) { return SimTime(std::llround(FrameBits(format) * 1e9 / format.baud)); }

std::vector<WireByte> ReceiveFrame(uint8_t byte, const UartFormat& sender, const UartFormat& receiver) {
    // A receiver without a baud clock never samples.
    if (!(sender.baud > 0.0) || !(receiver.baud > 0.0)) return {};
    // Positions are counted in the sender's bit times from its start edge;
    // falling edges can only lie on the sender's bit boundaries.
    const double ratio = sender.baud / receiver.baud;
    const int64_t lastEdge = FrameBits(sender) - sender.stopBits;  // nothing falls after the data/parity bits
    auto levelAt = [&](double position) { return Level(byte, sender, static_cast<int64_t>(std::floor(position))); };
    auto sample = [&](int64_t edge, uint32_t bit) { return levelAt(edge + (bit + 0.5) * ratio); };

    std::vector<WireByte> received;
    int64_t edge = 0;
    for (;;) {
        double waitAfter = edge + 0.5 * ratio;
        if (!sample(edge, 0)) {
            WireByte got;
            uint8_t value = 0;
            for (uint32_t i = 0; i < receiver.dataBits; ++i)
                if (sample(edge, 1 + i)) value |= static_cast<uint8_t>(1u << i);
            uint32_t next = 1u + receiver.dataBits;
            if (receiver.parity != Parity::None) {
                got.parityError = sample(edge, next) != ParityBit(value, receiver);
                ++next;
            }
            got.framingError = !sample(edge, next);
            got.value = value;
            received.push_back(got);
            waitAfter = edge + (next + 0.5) * ratio;
        }
        int64_t candidate = static_cast<int64_t>(std::floor(waitAfter)) + 1;
        while (candidate <= lastEdge && !(Level(byte, sender, candidate - 1) && !Level(byte, sender, candidate)))
            ++candidate;
        if (candidate > lastEdge) break;
        edge = candidate;
    }
    return received;
}

}  // namespace korvel::sim
