// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/ft232r.h"

#include <algorithm>
#include <cmath>

namespace korvel::sim {

std::optional<double> Ft232rBaudRate(uint32_t requested) {
    constexpr double kClock = 3'000'000.0;
    if (requested == 0 || requested > 3'000'000) return std::nullopt;
    if (requested >= 2'500'000) return kClock;
    if (requested >= 1'750'000) return 2'000'000.0;
    const double eighths = std::round(kClock * 8.0 / requested);
    if (eighths > 16383.875 * 8) return std::nullopt;
    return kClock * 8.0 / std::max(eighths, 16.0);
}

void Ft232rReceiver::Restart(SimTime at) {
    timerFrom_ = at;
    held_.clear();
    awaitedHeld_ = 0;
    host_.clear();
}

void Ft232rReceiver::Arrive(uint8_t byte, bool awaited, SimTime at) {
    if (held_.empty()) firstHeldAt_ = at;
    held_.push_back(byte);
    if (awaited) ++awaitedHeld_;
    if (held_.size() >= kPacketPayload) {
        timerFrom_ = at;
        ToHost();
    }
}

std::optional<SimTime> Ft232rReceiver::NextDelivery() const {
    if (held_.empty()) return std::nullopt;
    // The first tick of the timer at or after the first held byte came.
    const auto periods = (firstHeldAt_ - timerFrom_ + latency_ - SimTime(1)) / latency_;
    return timerFrom_ + latency_ * std::max<int64_t>(periods, 1);
}

void Ft232rReceiver::Deliver(SimTime at) {
    timerFrom_ = at;
    ToHost();
}

void Ft232rReceiver::ToHost() {
    for (uint8_t b : held_) {
        if (host_.size() < kHostQueueLimit)
            host_.push_back(b);
        else
            ++lost_;
    }
    held_.clear();
    awaitedHeld_ = 0;
}

size_t Ft232rReceiver::Take(uint8_t* out, size_t max) {
    size_t n = 0;
    while (n < max && !host_.empty()) {
        out[n++] = host_.front();
        host_.pop_front();
    }
    return n;
}

void Ft232rReceiver::Purge() {
    held_.clear();
    awaitedHeld_ = 0;
    host_.clear();
}

}  // namespace korvel::sim
