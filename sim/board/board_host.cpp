// SPDX-License-Identifier: GPL-3.0-or-later
// The host's side of the bridge: the calls the device layer forwards.
#include <algorithm>

#include "sim/board/board_internal.h"

namespace korvel::sim {
namespace {

// The bridge's transmit buffer: a write returns once its bytes fit in it.
constexpr size_t kTransmitBuffer = 128;

std::chrono::milliseconds Millis(uint32_t ms) { return std::chrono::milliseconds(ms); }

}  // namespace

HostStatus Board::Usable() const {
    if (unplugged_) return HostStatus::IoError;
    if (!open_) return HostStatus::NotOpen;
    return HostStatus::Ok;
}

HostStatus Board::Open() {
    if (unplugged_) return HostStatus::NotFound;
    if (open_) return HostStatus::AlreadyOpen;
    if (const HostStatus held = HoldFlashFile(); held != HostStatus::Ok) return held;
    Sync();
    open_ = true;
    hostFormat_ = UartFormat{};
    readTimeout_ = 0;
    writeTimeout_ = 0;
    flowControl_ = 0;
    hostLine_.DropFrom(now_);
    bridge_.Restart(now_);
    Log(BoardEventKind::Open);
    return HostStatus::Ok;
}

void Board::Close() {
    if (!open_) return;
    if (!unplugged_) Sync();
    hostLine_.DropFrom(now_);
    open_ = false;
    SaveFlash();
    flashHold_.Release();
    Log(BoardEventKind::Close);
}

HostStatus Board::Read(uint8_t* buffer, uint32_t count, uint32_t* received) {
    if (received) *received = 0;
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    if (!buffer && count > 0) return HostStatus::InvalidParameter;
    Sync();
    const std::optional<SimTime> deadline =
        readTimeout_ > 0 ? std::optional<SimTime>(now_ + Millis(readTimeout_)) : std::nullopt;
    uint32_t got = 0;
    HostStatus status = HostStatus::Ok;
    for (;;) {
        got += static_cast<uint32_t>(bridge_.Take(buffer + got, count - got));
        if (got == count) break;
        if (unplugged_) {
            status = HostStatus::IoError;
            break;
        }
        if (deadline && now_ >= *deadline) break;
        // Instant mode steps from event to event so that the read ends at the
        // very moment its last byte is delivered; real time sleeps until the
        // host's queue can next grow.
        std::optional<SimTime> wake;
        if (options_.timing == TimingMode::Instant) {
            if (auto next = NextEvent(deadline.has_value())) wake = next->at;
        } else {
            wake = NextHostQueueGrowth();
            if (!wake && !deadline) wake = now_ + std::chrono::milliseconds(100);
        }
        if (deadline && (!wake || *wake > *deadline)) wake = deadline;
        if (!wake) break;  // instant mode, no time-out, nothing will ever come
        WaitUntil(*wake);
    }
    if (received) *received = got;
    return status;
}

HostStatus Board::Write(const uint8_t* buffer, uint32_t count, uint32_t* written) {
    if (written) *written = 0;
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    if (!buffer && count > 0) return HostStatus::InvalidParameter;
    Sync();
    const size_t before = hostLine_.Size();
    for (uint32_t i = 0; i < count; ++i) hostLine_.Send(buffer[i], now_, hostFormat_, true);
    // A byte gets into the transmit buffer when the byte 128 places ahead of
    // it starts on the wire.
    auto acceptedAt = [&](size_t index) {
        return index >= kTransmitBuffer ? std::max(now_, hostLine_[index - kTransmitBuffer].start) : now_;
    };
    uint32_t accepted = count;
    SimTime done = count > 0 ? acceptedAt(before + count - 1) : now_;
    if (writeTimeout_ > 0 && done > now_ + Millis(writeTimeout_)) {
        const SimTime deadline = now_ + Millis(writeTimeout_);
        while (accepted > 0 && acceptedAt(before + accepted - 1) > deadline) --accepted;
        hostLine_.DropLast(count - accepted);
        done = deadline;
    }
    if (done > now_) WaitUntil(done);
    if (written) *written = accepted;
    return unplugged_ ? HostStatus::IoError : HostStatus::Ok;
}

HostStatus Board::SetBaudRate(uint32_t baudRate) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    const auto rate = Ft232rBaudRate(baudRate);
    if (!rate) return HostStatus::InvalidBaudRate;
    Sync();
    hostFormat_.baud = *rate;
    Log(BoardEventKind::BaudRate, baudRate);
    return HostStatus::Ok;
}

HostStatus Board::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return HostStatus::InvalidParameter;
    Sync();
    hostFormat_.dataBits = wordLength;
    hostFormat_.stopBits = stopBits == 0 ? 1 : 2;
    hostFormat_.parity = static_cast<Parity>(parity);
    Log(BoardEventKind::DataFormat, uint32_t{wordLength} << 16 | uint32_t{stopBits} << 8 | parity);
    return HostStatus::Ok;
}

HostStatus Board::SetFlowControl(uint16_t mode, uint8_t, uint8_t) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    if (mode != 0 && mode != 0x100 && mode != 0x200 && mode != 0x400) return HostStatus::InvalidParameter;
    flowControl_ = mode;
    return HostStatus::Ok;
}

HostStatus Board::SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    readTimeout_ = readTimeout;
    writeTimeout_ = writeTimeout;
    return HostStatus::Ok;
}

HostStatus Board::SetDtr(bool asserted) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    Sync();
    Log(BoardEventKind::Dtr, asserted ? 1 : 0);
    const bool was = dtr_;
    dtr_ = asserted;
    if (asserted && !was) HoldReset();
    if (!asserted && was) ReleaseReset();
    return HostStatus::Ok;
}

HostStatus Board::SetRts(bool asserted) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    Sync();
    Log(BoardEventKind::Rts, asserted ? 1 : 0);
    rts_ = asserted;
    return HostStatus::Ok;
}

HostStatus Board::GetQueueStatus(uint32_t* rxBytes) {
    if (rxBytes) *rxBytes = 0;
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    Sync();
    if (options_.timing == TimingMode::Instant && bridge_.Available() == 0 && chip_ == ChipState::Program &&
        Program().RunsWhilePolled())
        AdvanceTo(now_ + kPollPeriod);
    if (rxBytes) *rxBytes = static_cast<uint32_t>(bridge_.Available());
    return HostStatus::Ok;
}

HostStatus Board::Purge(bool receive, bool transmit) {
    if (HostStatus s = Usable(); s != HostStatus::Ok) return s;
    Sync();
    if (receive) bridge_.Purge();
    if (transmit) hostLine_.DropFrom(now_);
    Log(BoardEventKind::Purge, (receive ? 1u : 0u) | (transmit ? 2u : 0u));
    return HostStatus::Ok;
}

}  // namespace korvel::sim
