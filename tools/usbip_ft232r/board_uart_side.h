// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual board's bridge as the USB face's chip side: each request goes
// to the board's host calls, each line change and chip state is logged.
#include <functional>
#include <string>

#include "sim/board/board.h"
#include "sim/usb/ft232r_usb.h"

namespace korvel::tools {

class BoardUartSide final : public sim::Ft232rUartSide {
public:
    BoardUartSide(sim::Board& board, std::function<void(const std::string&)> log)
        : board_(board), log_(std::move(log)) {}

    void SetBaudRate(uint32_t rate) override { board_.SetBaudRate(rate); }
    void SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        board_.SetDataCharacteristics(wordLength, stopBits, parity);
    }
    void SetFlowControl(uint16_t mode) override { board_.SetFlowControl(mode, 0x11, 0x13); }
    void SetDtr(bool asserted) override {
        board_.SetDtr(asserted);
        Lines();
    }
    void SetRts(bool asserted) override {
        board_.SetRts(asserted);
        Lines();
    }
    void Purge(bool receive, bool transmit) override { board_.Purge(receive, transmit); }
    void SetLatencyTimer(std::chrono::milliseconds latency) override { board_.SetLatencyTimer(latency); }
    size_t Write(const uint8_t* data, size_t size) override {
        uint32_t written = 0;
        board_.Write(data, static_cast<uint32_t>(size), &written);
        return written;
    }
    size_t Read(uint8_t* out, size_t max) override {
        uint32_t waiting = 0, got = 0;
        if (board_.GetQueueStatus(&waiting) != sim::HostStatus::Ok || waiting == 0) return 0;
        board_.Read(out, static_cast<uint32_t>(std::min<size_t>(waiting, max)), &got);
        return got;
    }

    // Logs the chip's state when it changed since the last look.
    void WatchChip() {
        if (board_.Chip() == shown_) return;
        shown_ = board_.Chip();
        log_(std::string("CHIP ") + Name(shown_));
    }

private:
    static const char* Name(sim::ChipState s) {
        return s == sim::ChipState::Reset ? "reset" : s == sim::ChipState::Loader ? "loader" : "program";
    }
    void Lines() {
        log_(std::string("LINES DTR=") + (board_.Dtr() ? "1" : "0") + " RTS=" + (board_.Rts() ? "1" : "0"));
        WatchChip();
    }

    sim::Board& board_;
    std::function<void(const std::string&)> log_;
    sim::ChipState shown_ = sim::ChipState::Program;
};

}  // namespace korvel::tools
