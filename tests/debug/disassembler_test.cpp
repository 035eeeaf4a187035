// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "sim/debug/disassembler.h"
#include "tests/debug/debug_fixture.h"

namespace {

using korvel::sim::debug::Disassemble;

struct Case {
    uint16_t address;
    uint8_t bytes[3];
    const char* text;
    int length;
};

// One of each operand shape, the encodings that put operands in an unusual
// order (MOV dir,dir), relative and 11-bit targets, SFR and bit names.
const Case kCases[] = {
    {0x0000, {0x00}, "nop", 1},
    {0x0100, {0x02, 0x12, 0x34}, "ljmp 0x1234", 3},
    {0x0123, {0x11, 0x45}, "acall 0x0045", 2},
    {0x0800, {0xE1, 0x02}, "ajmp 0x0F02", 2},
    {0x0010, {0x80, 0xFE}, "sjmp 0x0010", 2},
    {0x0010, {0x70, 0x05}, "jnz 0x0017", 2},
    {0x0020, {0x30, 0x99, 0xFD}, "jnb TI,0x0020", 3},
    {0x0020, {0x10, 0x07, 0x00}, "jbc 0x20.7,0x0023", 3},
    {0x0000, {0xD2, 0xAF}, "setb EA", 2},
    {0x0000, {0xC2, 0x93}, "clr P1.3", 2},
    {0x0000, {0xB0, 0xD7}, "anl c,/CY", 2},
    {0x0000, {0x85, 0x82, 0x30}, "mov 0x30,DPL", 3},
    {0x0000, {0x75, 0x98, 0x50}, "mov SCON,#0x50", 3},
    {0x0000, {0x75, 0xD7, 0x00}, "mov PLLCON,#0x00", 3},
    {0x0000, {0xE5, 0x7F}, "mov a,0x7F", 2},
    {0x0000, {0x90, 0xAB, 0xCD}, "mov dptr,#0xABCD", 3},
    {0x0000, {0xAF, 0x82}, "mov r7,DPL", 2},
    {0x0000, {0x8E, 0x08}, "mov 0x08,r6", 2},
    {0x0000, {0xE7}, "mov a,@r1", 1},
    {0x0000, {0xE3}, "movx a,@r1", 1},
    {0x0000, {0xF0}, "movx @dptr,a", 1},
    {0x0000, {0x93}, "movc a,@a+dptr", 1},
    {0x0000, {0x83}, "movc a,@a+pc", 1},
    {0x0000, {0x73}, "jmp @a+dptr", 1},
    {0x0040, {0xB4, 0x03, 0x02}, "cjne a,#0x03,0x0045", 3},
    {0x0040, {0xB9, 0x10, 0xFD}, "cjne r1,#0x10,0x0040", 3},
    {0x0040, {0xB6, 0x10, 0x00}, "cjne @r0,#0x10,0x0043", 3},
    {0x0040, {0xDA, 0xFE}, "djnz r2,0x0040", 2},
    {0x0040, {0xD5, 0xE0, 0xFD}, "djnz ACC,0x0040", 3},
    {0x0000, {0xD6}, "xchd a,@r0", 1},
    {0x0000, {0x84}, "div ab", 1},
    {0x0000, {0xA4}, "mul ab", 1},
    {0x0000, {0xC0, 0xD0}, "push PSW", 2},
    {0x0000, {0x32}, "reti", 1},
    {0x0000, {0xA5}, "db 0xA5", 1},
    {0x0000, {0x05, 0xC4}, "inc 0xC4", 2},
};

TEST(Disassembler, GivesEachOperandShapeItsTextAndLength) {
    for (const Case& c : kCases) {
        const auto ins = Disassemble(c.address, c.bytes);
        EXPECT_EQ(ins.text, c.text) << "opcode 0x" << std::hex << int(c.bytes[0]);
        EXPECT_EQ(ins.length, c.length) << "opcode 0x" << std::hex << int(c.bytes[0]);
        EXPECT_EQ(korvel::sim::debug::InstructionLength(c.bytes[0]), c.length);
    }
}

// Every opcode decodes to a mnemonic; the lengths follow the 8051's table:
// how many of the 256 take one, two and three bytes.
TEST(Disassembler, CoversAllOpcodesWithTheirLengths) {
    int count[4] = {};
    std::set<std::string> mnemonics;
    for (int op = 0; op < 256; ++op) {
        const uint8_t bytes[3] = {uint8_t(op), 0x12, 0x34};
        const auto ins = Disassemble(0x1000, bytes);
        ASSERT_FALSE(ins.text.empty()) << op;
        ASSERT_GE(ins.length, 1);
        ASSERT_LE(ins.length, 3);
        ++count[ins.length];
        mnemonics.insert(ins.text.substr(0, ins.text.find(' ')));
    }
    EXPECT_EQ(count[1], 141);  // with the reserved 0xA5 as one byte
    EXPECT_EQ(count[2], 91);
    EXPECT_EQ(count[3], 24);
    EXPECT_EQ(mnemonics.size(), 45u);  // 44 instructions and "db"
}

// Around an address in a real program, the instructions before it are found
// on their own boundaries, even where the bytes just before it would decode
// from the middle of one.
TEST(Disassembler, FindsTheInstructionsBeforeAnAddress) {
    LoadedCpu board;
    ASSERT_TRUE(board.Load(std::string(KORVEL_DEBUG_FIXTURES) + "/steps.hex"));
    struct Code : korvel::sim::debug::CodeReader {
        const LoadedCpu& board;
        explicit Code(const LoadedCpu& b) : board(b) {}
        uint8_t CodeByte(uint16_t address) const override { return board.cpu.code(address); }
    } code(board);
    std::vector<uint16_t> addresses;
    for (const auto& ins : korvel::sim::debug::DisassembleAround(code, 0x008D, 4, 1)) addresses.push_back(ins.address);
    EXPECT_EQ(addresses, (std::vector<uint16_t>{0x0082, 0x0085, 0x0087, 0x008A, 0x008D, 0x0090}));
}

}  // namespace
