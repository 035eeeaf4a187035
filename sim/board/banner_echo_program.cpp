// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/banner_echo_program.h"

namespace korvel::sim {

std::string BannerEchoProgram::Banner(const Flash& flash) {
    return "Korvel virtual board: " + std::to_string(flash.ProgrammedBytes()) +
           " bytes of program flash programmed\r\n";
}

void BannerEchoProgram::Reset(const Flash& flash, SimTime at, UartTx& tx) {
    for (char c : Banner(flash)) tx.Send(static_cast<uint8_t>(c), at);
}

void BannerEchoProgram::Receive(const WireByte& byte, SimTime at, UartTx& tx) { tx.Send(byte.value, at); }

}  // namespace korvel::sim
