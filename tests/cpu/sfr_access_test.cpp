// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own MOVs reach what an SFR access does besides storing a
// byte. The interpreter reads and stores plain registers itself and hands
// only the others to the model, so a register it takes for plain loses its
// side effect on this path alone, not through setSfr() or the debugger.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cpu/cpu_harness.h"

namespace {

enum class Seen { Acc, Iram30, PortWrites, Notes };

struct SfrCase {
    const char* name;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;  // address, bytes
    Seen seen;
    int low, high;  // what is seen lies in [low, high]
};

// A count register written while its timer runs, then read some 20 cycles later:
// it counts from the written value, and the read sees the counts.
SfrCase countFromWrite(const char* name, uint8_t reg) {
    return {name,
            {{0, {0x75, 0x89, 0x11,           // MOV TMOD,#11h    timers 0, 1: 16 bits
                  0x75, 0x88, 0x50,           // MOV TCON,#50h    TR0, TR1
                  0x75, 0xC8, 0x05,           // MOV T2CON,#05h   TR2, 16 bits without reload
                  0x7F, 0x0A, 0xDF, 0xFE,     // MOV R7,#10; DJNZ R7,$
                  0x75, reg,  0x10,           // MOV reg,#10h
                  0x7F, 0x05, 0xDF, 0xFE,     // MOV R7,#5; DJNZ R7,$
                  0xE5, reg,  0x80, 0xFE}}},  // MOV A,reg; SJMP $
            Seen::Acc,
            0x10 + 15,
            0x10 + 25};
}

// The high byte written after an overflow it has not been told of yet, then
// read after another: it holds the written value plus the later overflow.
SfrCase highByteOverflows(const char* name, uint8_t low, uint8_t high) {
    return {name,
            {{0, {0x75, 0x89, 0x11,           // MOV TMOD,#11h
                  0x75, low,  0xF0,           // MOV low,#0F0h
                  0x75, 0x88, 0x50,           // MOV TCON,#50h
                  0x75, 0xC8, 0x05,           // MOV T2CON,#05h
                  0x7F, 0x0A, 0xDF, 0xFE,     // MOV R7,#10; DJNZ R7,$: low overflows
                  0x75, high, 0x10,           // MOV high,#10h
                  0x75, low,  0xF0,           // MOV low,#0F0h
                  0x7F, 0x0A, 0xDF, 0xFE,     // low overflows again
                  0xE5, high, 0x80, 0xFE}}},  // MOV A,high; SJMP $
            Seen::Acc,
            0x11,
            0x11};
}

const SfrCase kCases[] = {
    countFromWrite("TL0", 0x8A),
    countFromWrite("TL1", 0x8B),
    countFromWrite("TL2", 0xCC),
    highByteOverflows("TH0", 0x8A, 0x8C),
    highByteOverflows("TH1", 0x8B, 0x8D),
    highByteOverflows("TH2", 0xCC, 0xCD),
    // TI set by the program interrupts at once (EA, ES set; the handler
    // counts in 30h and clears TI).
    {"SCON",
     {{0, {0x02, 0x01, 0x00}},
      {0x23, {0x05, 0x30, 0xC2, 0x99, 0x32}},
      {0x100, {0x75, 0xA8, 0x90, 0x75, 0x98, 0x02, 0x80, 0xFE}}},
     Seen::Iram30,
     1,
     1},
    {"P0", {{0, {0x75, 0x80, 0x0F, 0x80, 0xFE}}}, Seen::PortWrites, 1, 1},
    {"P1", {{0, {0x75, 0x90, 0x0F, 0x80, 0xFE}}}, Seen::PortWrites, 1, 1},
    {"P2", {{0, {0x75, 0xA0, 0x0F, 0x80, 0xFE}}}, Seen::PortWrites, 1, 1},
    {"P3", {{0, {0x75, 0xB0, 0x0F, 0x80, 0xFE}}}, Seen::PortWrites, 1, 1},
    // Counter and gate modes are told of as not modelled.
    {"TMOD", {{0, {0x75, 0x89, 0x05, 0x80, 0xFE}}}, Seen::Notes, 1, 1},
    {"T2CON", {{0, {0x75, 0xC8, 0x02, 0x80, 0xFE}}}, Seen::Notes, 1, 1},
};

void PrintTo(const SfrCase& c, std::ostream* os) { *os << c.name; }

class SfrAccess : public ::testing::TestWithParam<SfrCase> {};

TEST_P(SfrAccess, ByTheProgramsOwnInstructions) {
    const SfrCase& c = GetParam();
    CpuHarness h;
    for (const auto& [at, bytes] : c.code) std::copy(bytes.begin(), bytes.end(), h.flash.begin() + at);
    h.cpu.reset();
    int portWrites = 0, notes = 0;
    h.cpu.setPortHandler([&](int, uint8_t) { ++portWrites; });
    h.cpu.setNotModelledHandler([&](const char*) { ++notes; });
    h.cpu.run(200);
    const int seen = c.seen == Seen::Acc      ? h.cpu.acc()
                     : c.seen == Seen::Iram30 ? h.cpu.iram(0x30)
                     : c.seen == Seen::Notes  ? notes
                                              : portWrites;
    EXPECT_GE(seen, c.low);
    EXPECT_LE(seen, c.high);
}

INSTANTIATE_TEST_SUITE_P(Registers, SfrAccess, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
