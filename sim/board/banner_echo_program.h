// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in firmware for tests of the board's plumbing
// (BoardOptions::userProgram): after each reset it sends one banner line
// saying how many bytes of program memory are programmed (not 0xFF), then
// echoes every byte it receives, at whatever speed and format the host uses.
#include <string>

#include "sim/board/user_program.h"

namespace korvel::sim {

class BannerEchoProgram final : public UserProgram {
public:
    // "Korvel virtual board: <n> bytes of program flash programmed\r\n".
    static std::string Banner(const Flash& flash);

    void Reset(const Flash& flash, SimTime at, UartTx& tx) override;
    void Receive(const WireByte& byte, SimTime at, UartTx& tx) override;
    UartFormat Format(const UartFormat& host) const override { return host; }
};

}  // namespace korvel::sim
