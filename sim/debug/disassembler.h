// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 8051 instruction set in text, with the ADuC842's SFR and bit names.
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::sim::debug {

struct Instruction {
    uint16_t address = 0;
    int length = 1;    // bytes, 1 to 3
    std::string text;  // "mov a,#0x12", "lcall 0x0072"
};

// The instruction at `address`; `bytes` are its up to three bytes.
Instruction Disassemble(uint16_t address, const uint8_t bytes[3]);

// The bytes of program memory as the debugger reads them.
class CodeReader {
public:
    virtual ~CodeReader() = default;
    virtual uint8_t CodeByte(uint16_t address) const = 0;
};

Instruction DisassembleAt(const CodeReader& code, uint16_t address);
// `before` instructions leading up to `address` (as far as the bytes before it
// decode into instructions that end exactly there), the one at `address`, and
// `after` more.
std::vector<Instruction> DisassembleAround(const CodeReader& code, uint16_t address, int before, int after);

// The length in bytes of the instruction an opcode starts.
int InstructionLength(uint8_t opcode);

// "SCON", "0x30", for a direct address; "TI", "P1.3", "0x21.4" for a bit address.
std::string DirectName(uint8_t address);
std::string BitName(uint8_t bit);

}  // namespace korvel::sim::debug
