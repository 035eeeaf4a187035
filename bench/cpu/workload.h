// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core benchmark's program, hand-assembled: arithmetic, indirect RAM, MUL,
// DA and MOVX in a loop while timer 0 interrupts every 256 core clocks and the
// UART sends 'U' without pause at 115200 bit/s from its interrupt, all at the
// top clock of 16.777216 MHz; `chip` adds the ADC converting continuously and
// the time interval counter interrupting every 1/128 s. Also the load of the
// virtual board's timed-run benchmark.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/cpu/aduc842_cpu.h"

namespace korvel::bench {

using korvel::sim::Aduc842Cpu;

struct Image {
    std::vector<uint8_t> flash = std::vector<uint8_t>(Aduc842Cpu::kFlashSize, 0xFF);
    void put(uint16_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), flash.begin() + at);
    }
};

inline Image workload(bool peripherals, bool chip = false) {
    Image img;
    img.put(0x0000, {0x02, 0x01, 0x00});                    // LJMP setup
    img.put(0x000B, {0x05, 0x20, 0x32});                    // timer 0: INC 20h; RETI
    img.put(0x0023, {0xC2, 0x99, 0x75, 0x99, 0x55, 0x32});  // UART: CLR TI; MOV SBUF,#'U'; RETI
    img.put(0x0100, {
                        0x75, 0x81, 0x60,  // MOV SP,#60h
                        0x75, 0xD7, 0x50,  // MOV PLLCON,#50h   16.777216 MHz
                        0x75, 0x9D, 0x09,  // MOV T3FD,#09h
                        0x75, 0x9E, 0x83,  // MOV T3CON,#83h    115200 bit/s
                        0x75, 0x98, 0x50,  // MOV SCON,#50h
                        0x75, 0x89, 0x02,  // MOV TMOD,#02h     timer 0 auto-reload
                        0x75, 0x8C, 0x00,  // MOV TH0,#00h      overflow every 256 clocks
                        0x75, 0xAF, 0x01,  // MOV CFG842,#01h   XRAM on
                        0x00, 0x00,        // SETB ET0 (patched below)
                        0x00, 0x00,        // SETB ES
                        0x00, 0x00,        // SETB EA
                        0x00, 0x00,        // SETB TR0
                        0x00, 0x00, 0x00,  // MOV SBUF,#'U'
                        // loop (0x0123):
                        0x78, 0x30,  // MOV R0,#30h
                        0x7A, 0x10,  // MOV R2,#16
                        // inner (0x0127):
                        0xE6,              // MOV A,@R0
                        0x2A,              // ADD A,R2
                        0xD4,              // DA A
                        0xF6,              // MOV @R0,A
                        0x08,              // INC R0
                        0xEA,              // MOV A,R2
                        0x75, 0xF0, 0x03,  // MOV B,#3
                        0xA4,              // MUL AB
                        0x65, 0xF0,        // XRL A,B
                        0x33,              // RLC A
                        0xB4, 0x40, 0x00,  // CJNE A,#40h,$+3
                        0xDA, 0xEE,        // DJNZ R2,inner
                        0xA3,              // INC DPTR
                        0xF0,              // MOVX @DPTR,A
                        0x80, 0xE6,        // SJMP loop
                    });
    if (peripherals) img.put(0x0118, {0xD2, 0xA9, 0xD2, 0xAC, 0xD2, 0xAF, 0xD2, 0x8C, 0x75, 0x99, 0x55});
    if (chip) {
        img.put(0x0000, {0x02, 0x02, 0x00});                    // LJMP chip setup
        img.put(0x0053, {0x53, 0xA1, 0xFB, 0x05, 0x21, 0x32});  // TIC: ANL TIMECON,#0FBh; INC 21h; RETI
        img.put(0x0200, {
                            0x75, 0xEF, 0x90,  // MOV ADCCON1,#90h  on, core clock / 4
                            0x75, 0xD8, 0x20,  // MOV ADCCON2,#20h  continuous, channel 0
                            0x75, 0xA6, 0x01,  // MOV INTVAL,#1
                            0x75, 0xA1, 0x03,  // MOV TIMECON,#03h  1/128 s intervals
                            0x75, 0xA9, 0xA4,  // MOV IEIP2,#0A4h   ETI
                            0x02, 0x01, 0x00,  // LJMP setup
                        });
    }
    return img;
}

}  // namespace korvel::bench
