// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line between two UARTs whose bit rates may disagree.

#include <algorithm>
#include <cmath>

#include "sim/cpu/aduc842_cpu.h"

namespace korvel::sim {

bool bitRatesCompatible(double a, double b) {
    if (!(a > 0.0) || !(b > 0.0)) return false;
    return std::max(a, b) / std::min(a, b) - 1.0 <= kBitRateTolerance;
}

uint8_t garble(uint8_t byte, double senderRate, double receiverRate) {
    if (!(senderRate > 0.0) || !(receiverRate > 0.0)) return 0xFF;
    // Line level at t sender bit times after the start edge: start bit, eight
    // data bits LSB first, then stop bit and idle, both 1.
    auto level = [byte](double senderBits) {
        const auto k = static_cast<long>(std::floor(senderBits));
        if (k <= 0) return 0;
        if (k <= 8) return (byte >> (k - 1)) & 1;
        return 1;
    };
    const double ratio = senderRate / receiverRate;  // sender bits per receiver bit
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) out |= static_cast<uint8_t>(level((1.5 + i) * ratio) << i);
    return out;
}

}  // namespace korvel::sim
