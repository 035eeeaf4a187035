// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One direction of the serial wire: frames go out back to back, each taking
// its frame time at the sender's format, and arrive at the far end when their
// stop bit has passed.
#include <cstdint>
#include <deque>
#include <optional>

#include "sim/board/sim_time.h"
#include "sim/board/uart_wire.h"

namespace korvel::sim {

struct Frame {
    SimTime start{};
    SimTime end{};
    uint8_t byte = 0;
    UartFormat format;
    // Something the host is waiting for (a reply, an echo), as opposed to
    // the endless output of a chattering firmware.
    bool awaited = true;
};

class WireLine {
public:
    // When the next frame can start.
    SimTime FreeAt() const { return freeAt_; }
    // Queues a frame that starts at `at` or once the line is free.
    const Frame& Send(uint8_t byte, SimTime at, const UartFormat& format, bool awaited);
    // A frame from a shift register that holds one frame and queues none: a
    // frame still on the line at `at` was cut short and never arrives whole
    // (one whose stop bit had passed its middle counts as sent). However fast
    // such a sender writes, the line holds no more than it can carry.
    const Frame& Shift(uint8_t byte, SimTime at, const UartFormat& format, bool awaited);

    bool Empty() const { return frames_.empty(); }
    size_t Size() const { return frames_.size(); }
    const Frame& operator[](size_t i) const { return frames_[i]; }
    std::optional<SimTime> NextArrival() const;
    Frame PopArrival();
    // The arrival of the last frame that someone waits for, if one is on the way.
    std::optional<SimTime> LastAwaitedArrival() const;

    // The sender stopped at `at`: frames that had not started are not sent.
    void DropFrom(SimTime at);
    // Takes back the last `count` frames queued (a write cut short).
    void DropLast(size_t count);
    // Forgets every frame, as if the line had always been idle.
    void Clear();

private:
    std::deque<Frame> frames_;
    SimTime freeAt_{};
};

}  // namespace korvel::sim
