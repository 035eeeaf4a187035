// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The opcode tables below are laid out by hand, a row of the 8051 opcode map
// at a time; the formatter would put one case on a line.
// clang-format off

// Length and duration of every opcode on the ADuC842's single-cycle core.
//
// The core fetches one code byte per core clock, so an instruction takes at
// least its length in cycles. On top of that this model assumes, after the
// part's instruction table as far as it is known:
//   - an indirect access through @Ri costs one cycle more (RAM read cycle);
//   - jumps reload the fetch pipeline: SJMP, AJMP, ACALL, JMP @A+DPTR and the
//     2-byte conditional jumps take 3, LJMP, LCALL, RET, RETI and the 3-byte
//     conditional jumps (JB, JNB, JBC, CJNE, DJNZ direct) take 4, whether the
//     branch is taken or not;
//   - MOVC and MOVX take 4 (no wait states), MUL AB and DIV AB 9, DA A 2,
//     INC DPTR 3, XCH A,Rn 2, XCH A,direct and XCHD 3;
//   - taking an interrupt costs 4 cycles, like the LCALL it is.
namespace korvel::sim::timing {

inline constexpr uint8_t kInterruptCycles = 4;

constexpr uint8_t instructionLength(uint8_t op) {
    const uint8_t lo = op & 0x0F;
    const uint8_t hi = op >> 4;
    if ((op & 0x1F) == 0x01 || (op & 0x1F) == 0x11) return 2;  // AJMP, ACALL
    if (lo >= 0x08) {                                            // Rn column
        switch (hi) {
            case 0x7: case 0x8: case 0xA: case 0xD: return 2;   // MOV Rn,#  MOV dir,Rn  MOV Rn,dir  DJNZ
            case 0xB: return 3;                                  // CJNE Rn,#,rel
            default: return 1;
        }
    }
    if (lo == 0x06 || lo == 0x07) {                              // @Ri column
        switch (hi) {
            case 0x7: case 0x8: case 0xA: return 2;              // MOV @Ri,#  MOV dir,@Ri  MOV @Ri,dir
            case 0xB: return 3;                                  // CJNE @Ri,#,rel
            default: return 1;
        }
    }
    switch (op) {
        case 0x02: case 0x10: case 0x12: case 0x20: case 0x30: case 0x43: case 0x53:
        case 0x63: case 0x75: case 0x85: case 0x90: case 0xB4: case 0xB5: case 0xD5:
            return 3;
        case 0x05: case 0x15: case 0x24: case 0x25: case 0x34: case 0x35: case 0x40:
        case 0x42: case 0x44: case 0x45: case 0x50: case 0x52: case 0x54: case 0x55:
        case 0x60: case 0x62: case 0x64: case 0x65: case 0x70: case 0x72: case 0x74:
        case 0x80: case 0x82: case 0x92: case 0x94: case 0x95: case 0xA0: case 0xA2:
        case 0xB0: case 0xB2: case 0xC0: case 0xC2: case 0xC5: case 0xD0: case 0xD2:
        case 0xE5: case 0xF5:
            return 2;
        default:
            return 1;
    }
}

constexpr uint8_t instructionCycles(uint8_t op) {
    const uint8_t lo = op & 0x0F;
    const uint8_t hi = op >> 4;
    if ((op & 0x1F) == 0x01 || (op & 0x1F) == 0x11) return 3;  // AJMP, ACALL
    if (lo == 0x06 || lo == 0x07) {
        switch (hi) {
            case 0xB: return 4;                                  // CJNE @Ri
            case 0xC: case 0xD: return 3;                        // XCH, XCHD
            default: return instructionLength(op) + 1;
        }
    }
    if (lo >= 0x08) {
        switch (hi) {
            case 0xB: return 4;                                  // CJNE Rn
            case 0xC: return 2;                                  // XCH A,Rn
            case 0xD: return 3;                                  // DJNZ Rn
            default: return instructionLength(op);
        }
    }
    switch (op) {
        case 0x02: case 0x12: case 0x22: case 0x32: return 4;   // LJMP LCALL RET RETI
        case 0x10: case 0x20: case 0x30: return 4;              // JBC JB JNB
        case 0xB4: case 0xB5: case 0xD5: return 4;              // CJNE, DJNZ direct
        case 0x40: case 0x50: case 0x60: case 0x70: case 0x80: case 0x73:
            return 3;                                            // JC JNC JZ JNZ SJMP JMP @A+DPTR
        case 0x83: case 0x93: case 0xE0: case 0xE2: case 0xE3: case 0xF0: case 0xF2: case 0xF3:
            return 4;                                            // MOVC, MOVX
        case 0x84: case 0xA4: return 9;                          // DIV, MUL
        case 0xD4: return 2;                                     // DA A
        case 0xA3: return 3;                                     // INC DPTR
        case 0xC5: return 3;                                     // XCH A,direct
        default: return instructionLength(op);
    }
}

inline constexpr std::array<uint8_t, 256> kLengths = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) t[op] = instructionLength(static_cast<uint8_t>(op));
    return t;
}();

inline constexpr std::array<uint8_t, 256> kCycles = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) t[op] = instructionCycles(static_cast<uint8_t>(op));
    return t;
}();

}  // namespace korvel::sim::timing
// clang-format on
