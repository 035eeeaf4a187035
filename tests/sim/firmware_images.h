// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Firmwares for the simulated board's tests: the foundation's SDCC-built
// example and a few hand-assembled programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/hex_file.h"
#include "sim/board/flash.h"

namespace korvel::sim::testing {

// The example's greeting: "Привет! Korvel ADuC842 demo\r\n" in Windows-1251.
inline const std::string kHelloGreeting = "\xCF\xF0\xE8\xE2\xE5\xF2! Korvel ADuC842 demo\r\n";
// The example's bit rate from timer 3: 2 * 2097152 / (2^2 * (45 + 64)).
inline constexpr double kHelloBitRate = 2.0 * 2097152.0 / (4.0 * 109.0);

inline Flash FlashOf(const std::vector<programmer::HexRecord>& records) {
    Flash flash;
    for (const auto& r : records) {
        if (r.record.type == 0) {
            EXPECT_TRUE(flash.ProgramBytes(r.record.address, std::span(r.record.data, r.record.count)));
        }
    }
    return flash;
}

inline std::vector<programmer::HexRecord> HelloRecords() {
    const programmer::HexFile file = programmer::ReadHexFile(KORVEL_EXAMPLE_HEX);
    EXPECT_TRUE(file.ok()) << file.error();
    return file.value();
}

inline Flash HelloFlash() { return FlashOf(HelloRecords()); }

inline Flash FlashWith(const std::vector<uint8_t>& code) {
    Flash flash;
    EXPECT_TRUE(flash.ProgramBytes(0, code));
    return flash;
}

// SJMP $: spins for ever without a word.
inline const std::vector<uint8_t> kEndlessLoop = {0x80, 0xFE};
// MOV PCON,#02h: power-down, only a reset wakes it.
inline const std::vector<uint8_t> kPowerDown = {0x75, 0x87, 0x02, 0x80, 0xFE};
// The UART in mode 1 with its receiver on, but clocked by timer 1, which
// never runs: a byte written to SBUF never leaves, none is ever received.
inline const std::vector<uint8_t> kNoBaudClock = {
    0x75, 0x98, 0x50,  // MOV SCON,#50h
    0x75, 0x99, 0x41,  // MOV SBUF,#'A'
    0x80, 0xFE,        // SJMP $
};
// Echoes every byte at 114912 bit/s, polling RI and TI, with the core at its
// top clock so that the loop keeps pace with a burst (at the reset clock its
// few cycles a byte would let the line outrun it within 40 bytes).
inline const std::vector<uint8_t> kFastEcho = {
    0x75, 0xD7, 0x50,  // MOV PLLCON,#50h   16.777216 MHz
    0x75, 0x98, 0x52,  // MOV SCON,#52h     mode 1, REN, TI
    0x75, 0x9D, 0x09,  // MOV T3FD,#09h
    0x75, 0x9E, 0x83,  // MOV T3CON,#83h    4 f / (8 (9 + 64))
    0x30, 0x98, 0xFD,  // 000C: JNB RI,$
    0xC2, 0x98,        //       CLR RI
    0xE5, 0x99,        //       MOV A,SBUF
    0x30, 0x99, 0xFD,  //       JNB TI,$
    0xC2, 0x99,        //       CLR TI
    0xF5, 0x99,        //       MOV SBUF,A
    0x80, 0xF0,        //       SJMP 000C
};

}  // namespace korvel::sim::testing
