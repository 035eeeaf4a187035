// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The FT232R bridge between the host and the board's UART, seen from the
// host: the speed it really makes of a requested one, and what it holds of the
// bytes it receives. The chip collects received bytes and hands them to the
// host in USB packets of 62 bytes; a shorter packet goes when the latency
// timer expires. The timer runs periodically from the last packet sent (a
// status-only packet restarts it too), so a lone byte waits until the next
// tick, at most one latency period.
#include <cstdint>
#include <deque>
#include <optional>

#include "sim/board/sim_time.h"

namespace korvel::sim {

// The rate an FT232R makes of `requested`: 3 MHz divided by a divisor in
// eighths (2 to 16383.875), or 3 or 2 Mbit/s exactly; none when out of reach.
std::optional<double> Ft232rBaudRate(uint32_t requested);

class Ft232rReceiver {
public:
    static constexpr size_t kPacketPayload = 62;
    // The host driver's queue; bytes beyond it are lost.
    static constexpr size_t kHostQueueLimit = 64 * 1024;

    // The device was opened at `at`: everything held is gone, the timer starts.
    void Restart(SimTime at);
    void SetLatency(SimTime latency) { latency_ = latency; }

    // A byte the chip's UART made out at `at`.
    void Arrive(uint8_t byte, bool awaited, SimTime at);
    // When the held bytes go to the host, if any are held.
    std::optional<SimTime> NextDelivery() const;
    void Deliver(SimTime at);
    bool HoldsAwaited() const { return awaitedHeld_ > 0; }
    size_t Held() const { return held_.size(); }

    size_t Available() const { return host_.size(); }
    size_t Take(uint8_t* out, size_t max);
    void Purge();
    uint64_t Lost() const { return lost_; }

private:
    void ToHost();

    SimTime latency_ = std::chrono::milliseconds(16);
    SimTime timerFrom_{};
    SimTime firstHeldAt_{};
    std::deque<uint8_t> held_;
    size_t awaitedHeld_ = 0;
    std::deque<uint8_t> host_;
    uint64_t lost_ = 0;
};

}  // namespace korvel::sim
