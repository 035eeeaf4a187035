// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chip's transmitter as its programs see it: frames on the chip-to-bridge
// line in the format the chip's UART is set to. Shared by the board's files.
#include "sim/board/board.h"

namespace korvel::sim {

class Board::ChipTx final : public UartTx {
public:
    ChipTx(WireLine& line, const UartFormat& format, bool awaited) : line_(line), format_(format), awaited_(awaited) {}
    void Send(uint8_t byte, SimTime at) override { line_.Send(byte, at, format_, awaited_); }
    void Send(uint8_t byte, SimTime at, const UartFormat& format) override { line_.Send(byte, at, format, awaited_); }
    void Shift(uint8_t byte, SimTime at, const UartFormat& format) override { line_.Shift(byte, at, format, awaited_); }
    SimTime FreeAt() const override { return line_.FreeAt(); }

private:
    WireLine& line_;
    UartFormat format_;
    bool awaited_;
};

}  // namespace korvel::sim
