// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/timed_run.h"

#include <algorithm>
#include <utility>

namespace korvel::sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr uint32_t kReadChunk = 4096;
// The bridge's transmit buffer: more in one write would wait for the wire.
constexpr size_t kTransmitBuffer = 128;

// The bridge's shortest latency: what the program sent reaches the host
// within a millisecond, so a run's tail is not held back.
constexpr milliseconds kLatency{1};

}  // namespace

TimedRun::TimedRun(std::shared_ptr<Board> board, uint32_t baudRate, std::string input, SimTime quietFirst)
    : board_(std::move(board)), baudRate_(baudRate), input_(std::move(input)), quietFirst_(quietFirst) {}

TimedRun::~TimedRun() {
    if (board_->IsOpen()) board_->Close();
}

HostStatus TimedRun::Start() {
    if (const HostStatus opened = board_->Open(); opened != HostStatus::Ok) return opened;
    for (const HostStatus status : {board_->SetBaudRate(baudRate_), board_->SetDataCharacteristics(8, 0, 0),
                                    board_->SetRts(false), board_->SetDtr(true)})
        if (status != HostStatus::Ok) return status;
    board_->SetLatencyTimer(kLatency);
    // A reset pulse as the window gives one; the program starts as DTR drops.
    board_->AdvanceBy(milliseconds(1));
    if (const HostStatus released = board_->SetDtr(false); released != HostStatus::Ok) return released;
    board_->Purge(true, true);
    start_ = lastReceived_ = board_->Now();
    return HostStatus::Ok;
}

HostStatus TimedRun::Step(SimTime until, std::string& received) {
    const SimTime left = until - Elapsed();
    if (left <= SimTime::zero()) return HostStatus::Ok;
    const SimTime pass = std::min(left, kSlice);
    // The input at the line's pace: as many bytes as 8N1 has carried since
    // it began, so the wire stays busy and never runs ahead. Each host call
    // first lets the bytes written reach the chip, which takes their wire
    // time off the read's wait below.
    SimTime onWire{};
    const double bytesPerSecond = baudRate_ / 10.0;
    if (sent_ < input_.size() && (sent_ > 0 || board_->Now() - lastReceived_ >= quietFirst_)) {
        if (sent_ == 0) inputStart_ = board_->Now();
        const double due = bytesPerSecond * std::chrono::duration<double>(board_->Now() - inputStart_).count();
        const size_t allowed = size_t(due) + 1 - std::min(sent_, size_t(due) + 1);
        const uint32_t piece = uint32_t(std::min({allowed, input_.size() - sent_, kTransmitBuffer}));
        uint32_t written = 0;
        board_->SetTimeouts(0, 0);
        const HostStatus wrote =
            board_->Write(reinterpret_cast<const uint8_t*>(input_.data() + sent_), piece, &written);
        if (wrote != HostStatus::Ok) return wrote;
        sent_ += written;
        onWire = duration_cast<SimTime>(std::chrono::duration<double>(written / bytesPerSecond));
    }
    // A read that cannot fill its buffer lets the rest of the pass's time run
    // on the board's clock, and the program with it.
    const auto wait = duration_cast<milliseconds>(pass - onWire);
    board_->SetTimeouts(uint32_t(std::max<milliseconds::rep>(1, wait.count())), 0);
    uint8_t buffer[kReadChunk];
    uint32_t got = 0;
    const HostStatus read = board_->Read(buffer, kReadChunk, &got);
    received.append(reinterpret_cast<const char*>(buffer), got);
    if (got > 0) lastReceived_ = board_->Now();
    return read;
}

HostStatus TimedRun::Finish(std::string& received) {
    // One latency tick brings out what the bridge holds; the program runs
    // that millisecond on, which no check can tell from the end itself.
    board_->Settle();
    board_->SetTimeouts(uint32_t(kLatency.count()), 0);
    uint8_t buffer[kReadChunk];
    for (uint32_t got = kReadChunk; got == kReadChunk;) {
        const HostStatus read = board_->Read(buffer, kReadChunk, &got);
        if (read != HostStatus::Ok) return read;
        received.append(reinterpret_cast<const char*>(buffer), got);
    }
    return HostStatus::Ok;
}

}  // namespace korvel::sim
