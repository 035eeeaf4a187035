// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/wire_line.h"

#include <algorithm>

namespace korvel::sim {

const Frame& WireLine::Send(uint8_t byte, SimTime at, const UartFormat& format, bool awaited) {
    Frame frame;
    frame.start = std::max(at, freeAt_);
    frame.end = frame.start + FrameTime(format);
    frame.byte = byte;
    frame.format = format;
    frame.awaited = awaited;
    freeAt_ = frame.end;
    frames_.push_back(frame);
    return frames_.back();
}

const Frame& WireLine::Shift(uint8_t byte, SimTime at, const UartFormat& format, bool awaited) {
    const SimTime halfBit = FrameTime(format) / (2 * FrameBits(format));
    size_t cut = 0;
    while (cut < frames_.size() && frames_[frames_.size() - 1 - cut].end > at + halfBit) ++cut;
    DropLast(cut);
    return Send(byte, at, format, awaited);
}

std::optional<SimTime> WireLine::NextArrival() const {
    if (frames_.empty()) return std::nullopt;
    return frames_.front().end;
}

Frame WireLine::PopArrival() {
    Frame frame = frames_.front();
    frames_.pop_front();
    return frame;
}

std::optional<SimTime> WireLine::LastAwaitedArrival() const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if (it->awaited) return it->end;
    return std::nullopt;
}

void WireLine::DropFrom(SimTime at) {
    while (!frames_.empty() && frames_.back().start >= at) frames_.pop_back();
    freeAt_ = frames_.empty() ? std::min(freeAt_, at) : frames_.back().end;
}

void WireLine::DropLast(size_t count) {
    if (count == 0) return;
    const SimTime firstDropped = frames_[frames_.size() - count].start;
    frames_.resize(frames_.size() - count);
    freeAt_ = frames_.empty() ? firstDropped : frames_.back().end;
}

void WireLine::Clear() {
    frames_.clear();
    freeAt_ = SimTime{};
}

}  // namespace korvel::sim
