// SPDX-License-Identifier: GPL-3.0-or-later
// Instructions whose flags are easy to get wrong, one case per row: the code,
// the registers before, the registers, PC and cycles after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpu/cpu_harness.h"

namespace {

// A register cell: a direct address (internal RAM below 0x80 or an SFR), or
// with kIndirect the upper internal RAM reached only through @Ri.
constexpr uint16_t kIndirect = 0x100;
constexpr uint16_t A = 0xE0, B = 0xF0, PSW = 0xD0, SP = 0x81, P1 = 0x90, SCON = 0x98;
constexpr uint16_t R0 = 0x00, R2 = 0x02;

struct Cell {
    uint16_t where;
    uint8_t value;
};

struct InstructionCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<Cell> before;
    std::vector<Cell> after;
    int steps = 1;
    int pc = -1;      // -1: not checked
    int cycles = -1;  // -1: not checked
};

std::ostream& operator<<(std::ostream& os, const InstructionCase& c) { return os << c.name; }

const InstructionCase kCases[] = {
    {"add_half_carry_and_overflow", {0x24, 0x01}, {{A, 0x7F}}, {{A, 0x80}, {PSW, 0x45}}, 1, 2, 2},
    {"add_carry_out", {0x24, 0x01}, {{A, 0xFF}}, {{A, 0x00}, {PSW, 0xC0}}},
    {"add_negative_overflow", {0x28}, {{A, 0x80}, {R0, 0x80}}, {{A, 0x00}, {PSW, 0x84}}, 1, 1, 1},
    {"addc_carry_in_half_carry", {0x34, 0x01}, {{A, 0x0E}, {PSW, 0x80}}, {{A, 0x10}, {PSW, 0x41}}},
    {"addc_indirect_upper_ram",
     {0x36},
     {{A, 0x00}, {PSW, 0x80}, {R0, 0xC0}, {kIndirect | 0xC0, 0x7F}},
     {{A, 0x80}, {PSW, 0x45}},
     1,
     1,
     2},
    {"subb_borrow", {0x94, 0x01}, {{A, 0x00}}, {{A, 0xFF}, {PSW, 0xC0}}},
    {"subb_overflow", {0x94, 0x01}, {{A, 0x80}}, {{A, 0x7F}, {PSW, 0x45}}},
    {"subb_borrow_in_half_borrow", {0x94, 0x0F}, {{A, 0x10}, {PSW, 0x80}}, {{A, 0x00}, {PSW, 0x40}}},
    {"subb_minus_one_overflows", {0x95, 0x30}, {{A, 0x7F}, {0x30, 0xFF}}, {{A, 0x80}, {PSW, 0x85}}},
    {"da_low_nibble", {0x24, 0x28, 0xD4}, {{A, 0x19}}, {{A, 0x47}, {PSW, 0x40}}, 2, 3, 4},
    {"da_both_nibbles_carry", {0x24, 0x01, 0xD4}, {{A, 0x99}}, {{A, 0x00}, {PSW, 0x80}}, 2},
    {"da_keeps_overflow", {0x24, 0x50, 0xD4}, {{A, 0x50}}, {{A, 0x00}, {PSW, 0x84}}, 2},
    {"da_after_carry_out", {0x24, 0x99, 0xD4}, {{A, 0x99}}, {{A, 0x98}, {PSW, 0xC5}}, 2},
    {"da_never_clears_carry", {0xD4}, {{A, 0x00}, {PSW, 0x80}}, {{A, 0x60}, {PSW, 0x80}}},
    {"mul_overflow", {0xA4}, {{A, 0x50}, {B, 0xA0}, {PSW, 0x80}}, {{A, 0x00}, {B, 0x32}, {PSW, 0x04}}, 1, 1, 9},
    {"mul_clears_flags", {0xA4}, {{A, 0x0C}, {B, 0x0B}, {PSW, 0x84}}, {{A, 0x84}, {B, 0x00}, {PSW, 0x00}}},
    {"div", {0x84}, {{A, 0xFB}, {B, 0x12}, {PSW, 0x84}}, {{A, 0x0D}, {B, 0x11}, {PSW, 0x01}}, 1, 1, 9},
    {"div_by_zero", {0x84}, {{A, 0x42}, {B, 0x00}, {PSW, 0x80}}, {{A, 0x42}, {B, 0x00}, {PSW, 0x04}}},
    {"rlc", {0x33}, {{A, 0x81}}, {{A, 0x02}, {PSW, 0x81}}},
    {"rrc_carry_in", {0x13}, {{A, 0x01}, {PSW, 0x80}}, {{A, 0x80}, {PSW, 0x81}}},
    {"rrc_carry_out_clear", {0x13}, {{A, 0x02}, {PSW, 0x80}}, {{A, 0x81}, {PSW, 0x00}}},
    {"cjne_less_jumps", {0xB4, 0x20, 0x05}, {{A, 0x10}}, {{PSW, 0x81}}, 1, 0x08, 4},
    {"cjne_equal_falls_through", {0xB4, 0x20, 0x05}, {{A, 0x20}, {PSW, 0x80}}, {{PSW, 0x01}}, 1, 0x03, 4},
    {"cjne_register_greater", {0xB8, 0x10, 0x10}, {{R0, 0x30}, {PSW, 0x80}}, {{PSW, 0x00}}, 1, 0x13},
    {"cjne_indirect_less", {0xB6, 0x06, 0x10}, {{R0, 0x40}, {0x40, 0x05}}, {{PSW, 0x80}}, 1, 0x13},
    {"cjne_direct_unsigned", {0xB5, 0x30, 0x02}, {{A, 0x7F}, {0x30, 0x80}}, {{PSW, 0x81}}, 1, 0x05},
    {"djnz_to_zero_falls_through", {0xDA, 0xFE}, {{R2, 0x01}}, {{R2, 0x00}}, 1, 0x02, 3},
    {"djnz_wraps_and_jumps", {0xDA, 0xFE}, {{R2, 0x00}}, {{R2, 0xFF}}, 1, 0x00},
    {"djnz_direct", {0xD5, 0x30, 0x10}, {{0x30, 0x02}}, {{0x30, 0x01}}, 1, 0x13, 4},
    {"djnz_in_bank_2", {0xDA, 0xFE}, {{PSW, 0x10}, {0x12, 0x05}}, {{0x12, 0x04}, {R2, 0x00}, {PSW, 0x10}}, 1, 0},
    {"setb_acc_bit_sets_parity", {0xD2, 0xE7}, {{A, 0x00}}, {{A, 0x80}, {PSW, 0x01}}, 1, 2, 2},
    {"cpl_port_bit", {0xB2, 0x90}, {{P1, 0xFF}}, {{P1, 0xFE}}},
    {"mov_carry_from_parity", {0xA2, 0xD0}, {{A, 0x01}}, {{PSW, 0x81}}},
    {"anl_carry_with_inverted_bit", {0xB0, 0xE0}, {{A, 0x01}, {PSW, 0x80}}, {{PSW, 0x01}}},
    {"orl_carry_with_bit", {0x72, 0xF3}, {{B, 0x08}}, {{PSW, 0x80}}},
    {"mov_bit_from_carry", {0x92, 0xF3}, {{PSW, 0x80}, {B, 0x00}}, {{B, 0x08}}},
    {"jbc_clears_sfr_bit", {0x10, 0x99, 0x05}, {{SCON, 0x02}}, {{SCON, 0x00}}, 1, 0x08, 4},
    {"jb_on_clear_sfr_bit", {0x20, 0x98, 0x05}, {{SCON, 0x00}}, {{SCON, 0x00}}, 1, 0x03},
    {"clr_bit_in_bit_ram", {0xC2, 0x07}, {{0x20, 0xFF}}, {{0x20, 0x7F}}},
    {"setb_rs0_switches_bank", {0xD2, 0xD3, 0x78, 0x55}, {}, {{0x08, 0x55}, {R0, 0x00}, {PSW, 0x08}}, 2},
    {"inc_a_keeps_carry", {0x04}, {{A, 0xFF}, {PSW, 0x80}}, {{A, 0x00}, {PSW, 0x80}}},
    {"xchd", {0xD6}, {{A, 0x12}, {R0, 0x40}, {0x40, 0x34}}, {{A, 0x14}, {0x40, 0x32}, {PSW, 0x00}}, 1, 1, 3},
    {"mov_direct_direct_source_first", {0x85, 0x30, 0x31}, {{0x30, 0xAB}}, {{0x31, 0xAB}}, 1, 3, 3},
    {"push_pop", {0xC0, 0xE0, 0xD0, 0xF0}, {{A, 0x5A}}, {{B, 0x5A}, {SP, 0x07}, {0x08, 0x5A}}, 2, 4, 4},
    {"movc_pc_relative", {0x74, 0x01, 0x83, 0x00, 0x77}, {}, {{A, 0x77}}, 2, 3, 6},
};

class InstructionFlags : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionFlags, RegistersPcAndCyclesAfter) {
    const InstructionCase& c = GetParam();
    CpuHarness h;
    h.flash.assign(h.flash.size(), 0x00);  // NOPs after the code
    std::copy(c.code.begin(), c.code.end(), h.flash.begin());
    h.cpu.reset();
    for (const Cell& cell : c.before) {
        if (cell.where & kIndirect)
            h.cpu.setIram(static_cast<uint8_t>(cell.where), cell.value);
        else
            h.cpu.setSfr(static_cast<uint8_t>(cell.where), cell.value);
    }
    const uint64_t start = h.cpu.cycles();
    h.step(c.steps);
    for (const Cell& cell : c.after) {
        const uint8_t got = (cell.where & kIndirect) ? h.cpu.iram(static_cast<uint8_t>(cell.where))
                                                     : h.cpu.sfr(static_cast<uint8_t>(cell.where));
        EXPECT_EQ(got, cell.value) << "at 0x" << std::hex << cell.where;
    }
    if (c.pc >= 0) {
        EXPECT_EQ(h.cpu.pc(), c.pc);
    }
    if (c.cycles >= 0) {
        EXPECT_EQ(h.cpu.cycles() - start, static_cast<uint64_t>(c.cycles));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InstructionFlags, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
