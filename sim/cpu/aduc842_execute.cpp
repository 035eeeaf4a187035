// SPDX-License-Identifier: GPL-3.0-or-later
// The instruction interpreter: one switch over the opcode. The program
// counter, the cycle count and the memory pointers are locals, and the
// helpers are lambdas over them, so that the compiler can keep them in
// registers: a byte store into RAM could alias anything reached through a
// pointer.

#include "sim/cpu/aduc842_exec.h"

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"
#include "sim/cpu/aduc842_sfr_table.h"
#include "sim/cpu/aduc842_timing.h"

// The opcode tables below are laid out by hand, a row of the 8051 opcode map
// at a time; the formatter would put one case on a line.
// clang-format off

namespace korvel::sim {

namespace {

// SFRs whose reads or writes have side effects, by the table; all others
// are plain cells the interpreter reads and stores itself.
enum : uint8_t { kHookRead = 1, kHookWrite = 2 };

// Condenses sfr::kHooks at compile time into two flag bits per SFR, indexed by address minus 0x80.
// The direct-address helpers then need one byte test to choose between touching the cell and
// calling readSfr or writeSfr. The flags are independent: an SFR may be hooked for writing and
// still be read as a plain cell.
constexpr std::array<uint8_t, 128> kSfrHooks = [] {
    std::array<uint8_t, 128> t{};
    for (size_t i = 0; i < t.size(); ++i) {
        if (sfr::kHooks[i].read != sfr::Read::None) t[i] |= kHookRead;
        if (sfr::kHooks[i].write != sfr::Write::None) t[i] |= kHookWrite;
    }
    return t;
}();

// Read-modify-write instructions read a port's latch, not its pins.
constexpr std::array<bool, 128> kPortLatch = [] {
    // Marks the SFRs whose read hook is the port one. Writing pin levels back would turn a pin
    // held low from outside into a cleared latch bit, so readLatch consults this table first.
    std::array<bool, 128> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = sfr::kHooks[i].read == sfr::Read::Port;
    return t;
}();

}  // namespace

// Aduc842Cpu names this struct as a friend, which gives the interpreter direct access to the
// private memories and counters.
struct Aduc842Exec {
    static void run(Aduc842Cpu& cpu, uint64_t untilCycle);
};

// Copies the program counter and cycle count into locals, interprets until cyc reaches limit, then
// stores them back. The limit is tested only between instructions, so the final count may pass
// untilCycle by part of the last instruction. If untilCycle has already been reached, nothing
// executes.
void Aduc842Exec::run(Aduc842Cpu& cpu, uint64_t untilCycle) {
    uint8_t* const iram = cpu.iram_.data();
    uint8_t* const sfrs = cpu.sfr_.data();  // index = address - 0x80
    uint8_t* const xram = cpu.xram_.data();
    const uint8_t* const code = cpu.code_.data();
    uint64_t cyc = cpu.cycles_;
    // Within a call this bound is only ever lowered: to the next peripheral event, or to 0, which
    // ends the loop after the current instruction because cyc < 0 cannot hold for an unsigned
    // count.
    uint64_t limit = untilCycle;

    auto A = [&]() -> uint8_t& { return sfrs[sfr::ACC - 0x80]; };
    auto B = [&]() -> uint8_t& { return sfrs[sfr::B - 0x80]; };
    auto PSW = [&]() -> uint8_t& { return sfrs[sfr::PSW - 0x80]; };
    // The bank-select bits of PSW already have the weight of the bank's base address, so OR gives
    // the RAM index: with bank 2 selected they read 0x10, and R3 is iram[0x13]. PSW is read on
    // each use, so a bank switch takes effect with the next register access.
    auto R = [&](unsigned n) -> uint8_t& { return iram[(PSW() & sfr::RS) | n]; };
    auto carry = [&]() -> bool { return PSW() & sfr::CY; };
    auto setCarry = [&](bool c) { PSW() = static_cast<uint8_t>((PSW() & ~sfr::CY) | (c ? sfr::CY : 0)); };

    // Addresses from 0x80 up mean SFRs here; the upper half of internal RAM is reached through @Ri
    // or the stack instead.
    auto readDirect = [&](uint8_t a) -> uint8_t {
        if (a < 0x80) return iram[a];
        if (!(kSfrHooks[a - 0x80] & kHookRead)) return sfrs[a - 0x80];
        // Peripherals are brought up to date lazily, so a hook needs the current time. cyc already
        // includes the whole instruction being executed. It is not reloaded after the read, so a
        // read hook must not advance cycles_.
        cpu.cycles_ = cyc;
        return cpu.readSfr(a);
    };
    // Used by instructions that read a direct address, modify the value and write it back. For
    // anything but a port it is the same as readDirect.
    auto readLatch = [&](uint8_t a) -> uint8_t {
        if (a >= 0x80 && kPortLatch[a - 0x80]) return sfrs[a - 0x80];
        return readDirect(a);
    };
    // Instructions that store to a direct address or a bit come through here, so that SFR side
    // effects and the loop limit are handled in one place. Example: with limit 5000, a write that
    // moves nextEvent_ to 1200 makes the loop stop at the first instruction boundary at or after
    // cycle 1200.
    auto writeDirect = [&](uint8_t a, uint8_t v) {
        if (a < 0x80) {
            iram[a] = v;
        } else if (!(kSfrHooks[a - 0x80] & kHookWrite)) {
            sfrs[a - 0x80] = v;
        } else {
            cpu.cycles_ = cyc;
            cpu.writeSfr(a, v);
            cyc = cpu.cycles_;  // a Flash/EE command holds the core
            // An interrupt or a power state is due: run() takes over after
            // this instruction. Otherwise stop at the next peripheral event.
            if (cpu.breakRequested_) limit = 0;
            else if (cpu.nextEvent_ < limit) limit = cpu.nextEvent_;
        }
    };
    // Bits 0x00-0x7F lie in RAM bytes 0x20-0x2F; higher ones belong to the SFR whose address is
    // the bit number with its low three bits cleared. Bit 0x0D is bit 5 of byte 0x21; bit 0xD7 is
    // bit 7 of SFR 0xD0.
    auto readBit = [&](uint8_t b) -> bool {
        const uint8_t mask = static_cast<uint8_t>(1u << (b & 7));
        if (b < 0x80) return iram[0x20 + (b >> 3)] & mask;
        return readDirect(b & 0xF8) & mask;
    };
    auto readBitLatch = [&](uint8_t b) -> bool {
        if (b < 0x80) return readBit(b);
        return readLatch(b & 0xF8) & (1u << (b & 7));
    };
    auto writeBit = [&](uint8_t b, bool v) {
        const uint8_t mask = static_cast<uint8_t>(1u << (b & 7));
        if (b < 0x80) {
            uint8_t& cell = iram[0x20 + (b >> 3)];
            cell = static_cast<uint8_t>(v ? (cell | mask) : (cell & ~mask));
            return;
        }
        const uint8_t addr = b & 0xF8;
        // An SFR bit is changed by rewriting its whole byte, so the other seven bits must come
        // from the latch, and the write hook runs for the full register.
        const uint8_t old = readLatch(addr);
        writeDirect(addr, static_cast<uint8_t>(v ? (old | mask) : (old & ~mask)));
    };
    auto push = [&](uint8_t v) { cpu.pushByte(v); };
    auto pop = [&]() -> uint8_t { return cpu.popByte(); };

    // External data space: the on-chip XRAM when XRAMEN maps it, otherwise
    // the external bus, where nothing answers on this board.
    auto xramMapped = [&](uint32_t addr) {
        // Addresses do not wrap into the on-chip memory: with 2 kB of XRAM, 0x07FF is the last one
        // mapped and 0x0800 goes to the external bus even with XRAMEN set. This test also keeps
        // the xram index in bounds.
        return (sfrs[sfr::CFG842 - 0x80] & sfr::XRAMEN) && addr < Aduc842Cpu::kXramSize;
    };
    auto dptr16 = [&]() { return static_cast<uint16_t>(sfrs[sfr::DPH - 0x80] << 8 | sfrs[sfr::DPL - 0x80]); };
    // MOVX @DPTR uses a 24-bit address with DPP as its top byte, so a nonzero DPP always points
    // beyond the on-chip XRAM.
    auto dptrAddress = [&]() { return static_cast<uint32_t>(sfrs[sfr::DPP - 0x80]) << 16 | dptr16(); };
    auto readXdata = [&](uint32_t addr) -> uint8_t {
        if (xramMapped(addr)) return xram[addr];
        ++cpu.tally_.externalReads;
        return 0xFF;
    };
    // A jump to the reset address other than by a reset: a restart the
    // diagnosis counts. Only jumps that can name it pay for the test.
    auto jumped = [&](uint16_t to) {
        // Hands the target back unchanged so that it can wrap the value assigned to pc. ACALL and
        // the relative branches assign pc directly and are not counted.
        if (to == 0) [[unlikely]] ++cpu.tally_.jumpsToZero;
        return to;
    };
    auto writeXdata = [&](uint32_t addr, uint8_t v) {
        if (xramMapped(addr)) xram[addr] = v;
    };
    // MOVX @Ri takes its high address byte from the P2 latch and ignores DPP. With P2 = 0x01 and
    // R0 = 0x20 the address is 0x0120; with P2 = 0xFF it lies outside the on-chip XRAM.
    auto riAddress = [&](unsigned i) { return static_cast<uint32_t>(sfrs[sfr::P2 - 0x80]) << 8 | R(i); };

    // DPCON's automatic pointer updates after MOVX @DPTR and MOVC @A+DPTR.
    auto dptrAfterAccess = [&]() {
        const uint8_t dpcon = sfrs[sfr::DPCON - 0x80];
        // Bits 2-3 hold the update mode of the main pointer, bits 4-5 that of the second one, and
        // bit 6 switches pointers after each access. With all of them clear there is nothing to
        // do.
        if (!(dpcon & 0x7C)) return;
        const unsigned mode = (dpcon & sfr::DPSEL) ? (dpcon >> 4) & 3 : (dpcon >> 2) & 3;
        uint16_t dptr = dptr16();
        // Mode 1 steps up, 2 steps down and 3 flips the lowest bit, so 0x1234 and 0x1235
        // alternate. The arithmetic is 16 bits wide and never carries into DPP.
        if (mode == 1) ++dptr;
        else if (mode == 2) --dptr;
        else if (mode == 3) dptr ^= 1;
        sfrs[sfr::DPL - 0x80] = static_cast<uint8_t>(dptr);
        sfrs[sfr::DPH - 0x80] = static_cast<uint8_t>(dptr >> 8);
        // The switch must follow the two stores above, which belong to the pointer just used. With
        // DPCON = 0x54, a MOVX read advances the main pointer and selects the second, and the next
        // MOVX write advances that one and switches back: a block copy without reloading DPTR.
        if (dpcon & 0x40) cpu.selectDptr(dpcon ^ sfr::DPSEL);
    };

    // c is the incoming carry, 0 or 1. Overflow means both operands have a sign the result lacks:
    // 0x7F + 0x01 = 0x80 sets OV and AC but leaves CY clear.
    auto add = [&](uint8_t b, unsigned c) {
        const uint8_t a = A();
        const unsigned r = a + b + c;
        uint8_t psw = PSW() & static_cast<uint8_t>(~(sfr::CY | sfr::AC | sfr::OV));
        if (r > 0xFF) psw |= sfr::CY;
        if ((a & 0x0F) + (b & 0x0F) + c > 0x0F) psw |= sfr::AC;
        if ((a ^ r) & (b ^ r) & 0x80) psw |= sfr::OV;
        PSW() = psw;
        A() = static_cast<uint8_t>(r);
    };
    // Computed in signed int so that a borrow shows up as a negative value. 0x80 - 0x01 with carry
    // clear gives 0x7F: no borrow, so CY stays clear, while AC and OV are set.
    auto subb = [&](uint8_t b) {
        const uint8_t a = A();
        const int c = carry() ? 1 : 0;
        const int r = a - b - c;
        uint8_t psw = PSW() & static_cast<uint8_t>(~(sfr::CY | sfr::AC | sfr::OV));
        if (r < 0) psw |= sfr::CY;
        if ((a & 0x0F) - (b & 0x0F) - c < 0) psw |= sfr::AC;
        if ((a ^ b) & (a ^ r) & 0x80) psw |= sfr::OV;
        PSW() = psw;
        A() = static_cast<uint8_t>(r);
    };
    // Corrects A after a BCD addition, using the AC and CY that add left behind. 0x28 + 0x19 gives
    // 0x41 with AC set, which becomes 0x47. CY is set here when needed but never cleared, so a
    // carry from the addition survives.
    auto decimalAdjust = [&]() {
        unsigned v = A();
        if ((v & 0x0F) > 9 || (PSW() & sfr::AC)) v += 0x06;
        if (v > 0xFF) PSW() |= sfr::CY;
        // The mask keeps bit 8, so a carry out of the first correction still counts: 0xFA becomes
        // 0x100, then 0x160, leaving 0x60 with CY set.
        if ((v & 0x1F0) > 0x90 || (PSW() & sfr::CY)) v += 0x60;
        if (v > 0xFF) PSW() |= sfr::CY;
        A() = static_cast<uint8_t>(v);
    };
    // The offset is signed and counts from the following instruction. SJMP with offset 0xFE at
    // 0x0100 has pc = 0x0102 and so jumps to itself.
    auto rel = [](uint16_t pc, uint8_t offset) { return static_cast<uint16_t>(pc + static_cast<int8_t>(offset)); };

    uint16_t pc = cpu.pc_;
    uint64_t count = 0;
    while (cyc < limit) {
        const uint8_t op = code[pc];
        // Both operand bytes are fetched whatever the instruction's length. The index is not
        // wrapped: at pc = 0xFFFF these reads fall on the bytes in code_ that repeat the start of
        // memory.
        const uint8_t b1 = code[pc + 1];
        const uint8_t b2 = code[pc + 2];
        // Charged before execution, so hooks see the time at the instruction's end. The cost
        // depends on the opcode alone; a conditional branch takes the same time whether taken or
        // not.
        cyc += timing::kCycles[op];
        ++count;
        // From here on pc is the address of the next instruction, which the relative branches, the
        // AJMP/ACALL page, MOVC @A+PC and the pushed return addresses all rely on.
        pc = static_cast<uint16_t>(pc + timing::kLengths[op]);
        switch (op) {
            case 0x00: break;  // NOP
            case 0x01: case 0x21: case 0x41: case 0x61: case 0x81: case 0xA1: case 0xC1: case 0xE1:
                // The target keeps the top five bits of the next instruction's address; the
                // opcode's top three bits become address bits 8-10. Opcode 0xE1 with operand 0x34
                // at 0x07FE has pc = 0x0800 and jumps to 0x0F34.
                pc = jumped(static_cast<uint16_t>((pc & 0xF800) | (op & 0xE0) << 3 | b1));
                break;  // AJMP
            case 0x11: case 0x31: case 0x51: case 0x71: case 0x91: case 0xB1: case 0xD1: case 0xF1:
                // The low byte goes first, so the high byte ends up on top; RET and RETI pop in
                // the opposite order.
                push(static_cast<uint8_t>(pc));
                push(static_cast<uint8_t>(pc >> 8));
                pc = static_cast<uint16_t>((pc & 0xF800) | (op & 0xE0) << 3 | b1);
                break;  // ACALL
            case 0x02: pc = jumped(static_cast<uint16_t>(b1 << 8 | b2)); break;  // LJMP
            case 0x12:                                                           // LCALL
                push(static_cast<uint8_t>(pc));
                push(static_cast<uint8_t>(pc >> 8));
                pc = jumped(static_cast<uint16_t>(b1 << 8 | b2));
                break;
            case 0x22:  // RET
            case 0x32: {  // RETI
                const uint8_t hi = pop();
                const uint8_t lo = pop();
                pc = jumped(static_cast<uint16_t>(hi << 8 | lo));
                // Only RETI leaves the interrupt level. If another interrupt is ready, the loop
                // ends here so that the caller can deal with it before the next instruction.
                if (op == 0x32 && cpu.returnFromInterrupt()) limit = 0;
                break;
            }
            case 0x03: A() = static_cast<uint8_t>(A() >> 1 | A() << 7); break;  // RR A
            case 0x23: A() = static_cast<uint8_t>(A() << 1 | A() >> 7); break;  // RL A
            case 0x13: {  // RRC A
                const bool c = A() & 1;
                // The outgoing bit is saved first, because A is overwritten before the old carry
                // has been replaced.
                A() = static_cast<uint8_t>(A() >> 1 | (carry() ? 0x80 : 0));
                setCarry(c);
                break;
            }
            case 0x33: {  // RLC A
                const bool c = A() & 0x80;
                A() = static_cast<uint8_t>(A() << 1 | (carry() ? 1 : 0));
                setCarry(c);
                break;
            }
            case 0x04: ++A(); break;
            case 0x05: writeDirect(b1, static_cast<uint8_t>(readLatch(b1) + 1)); break;
            // An address taken from R0 or R1 spans all 256 bytes of internal RAM and never selects
            // an SFR.
            case 0x06: case 0x07: ++iram[R(op & 1)]; break;
            case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
                ++R(op & 7);
                break;
            case 0x14: --A(); break;
            case 0x15: writeDirect(b1, static_cast<uint8_t>(readLatch(b1) - 1)); break;
            case 0x16: case 0x17: --iram[R(op & 1)]; break;
            case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
                --R(op & 7);
                break;

            case 0x10:  // JBC bit,rel
                // The bit is written only when it was set, so a JBC that does not branch triggers
                // no SFR write hook.
                if (readBitLatch(b1)) {
                    writeBit(b1, false);
                    pc = rel(pc, b2);
                }
                break;
            case 0x20: if (readBit(b1)) pc = rel(pc, b2); break;   // JB
            case 0x30: if (!readBit(b1)) pc = rel(pc, b2); break;  // JNB
            case 0x40: if (carry()) pc = rel(pc, b1); break;       // JC
            case 0x50: if (!carry()) pc = rel(pc, b1); break;      // JNC
            case 0x60: if (A() == 0) pc = rel(pc, b1); break;      // JZ
            case 0x70: if (A() != 0) pc = rel(pc, b1); break;      // JNZ
            case 0x80: pc = rel(pc, b1); break;                    // SJMP
            case 0x73:                                              // JMP @A+DPTR
                pc = jumped(static_cast<uint16_t>(dptr16() + A()));
                break;

            case 0x24: add(b1, 0); break;
            case 0x25: add(readDirect(b1), 0); break;
            case 0x26: case 0x27: add(iram[R(op & 1)], 0); break;
            case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
                add(R(op & 7), 0);
                break;
            case 0x34: add(b1, carry()); break;
            case 0x35: add(readDirect(b1), carry()); break;
            case 0x36: case 0x37: add(iram[R(op & 1)], carry()); break;
            case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F:
                add(R(op & 7), carry());
                break;
            case 0x94: subb(b1); break;
            case 0x95: subb(readDirect(b1)); break;
            case 0x96: case 0x97: subb(iram[R(op & 1)]); break;
            case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
                subb(R(op & 7));
                break;

            // With a direct destination, the logic operations work on a port's latch. The forms
            // that leave their result in A use readDirect and see the pins.
            case 0x42: writeDirect(b1, readLatch(b1) | A()); break;
            case 0x43: writeDirect(b1, readLatch(b1) | b2); break;
            case 0x44: A() |= b1; break;
            case 0x45: A() |= readDirect(b1); break;
            case 0x46: case 0x47: A() |= iram[R(op & 1)]; break;
            case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
                A() |= R(op & 7);
                break;
            case 0x52: writeDirect(b1, readLatch(b1) & A()); break;
            case 0x53: writeDirect(b1, readLatch(b1) & b2); break;
            case 0x54: A() &= b1; break;
            case 0x55: A() &= readDirect(b1); break;
            case 0x56: case 0x57: A() &= iram[R(op & 1)]; break;
            case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F:
                A() &= R(op & 7);
                break;
            case 0x62: writeDirect(b1, readLatch(b1) ^ A()); break;
            case 0x63: writeDirect(b1, readLatch(b1) ^ b2); break;
            case 0x64: A() ^= b1; break;
            case 0x65: A() ^= readDirect(b1); break;
            case 0x66: case 0x67: A() ^= iram[R(op & 1)]; break;
            case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E: case 0x6F:
                A() ^= R(op & 7);
                break;

            case 0x72: setCarry(carry() || readBit(b1)); break;   // ORL C,bit
            case 0xA0: setCarry(carry() || !readBit(b1)); break;  // ORL C,/bit
            case 0x82: setCarry(carry() && readBit(b1)); break;   // ANL C,bit
            case 0xB0: setCarry(carry() && !readBit(b1)); break;  // ANL C,/bit
            case 0x92: writeBit(b1, carry()); break;              // MOV bit,C
            case 0xA2: setCarry(readBit(b1)); break;              // MOV C,bit
            // Complements the latch bit; using the pin would give the wrong result whenever the
            // outside pulls it low.
            case 0xB2: writeBit(b1, !readBitLatch(b1)); break;    // CPL bit
            case 0xB3: PSW() ^= sfr::CY; break;                   // CPL C
            case 0xC2: writeBit(b1, false); break;                // CLR bit
            case 0xC3: setCarry(false); break;                    // CLR C
            case 0xD2: writeBit(b1, true); break;                 // SETB bit
            case 0xD3: setCarry(true); break;                     // SETB C

            case 0x74: A() = b1; break;
            case 0x75: writeDirect(b1, b2); break;
            case 0x76: case 0x77: iram[R(op & 1)] = b1; break;
            case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
                R(op & 7) = b1;
                break;
            case 0x85: writeDirect(b2, readDirect(b1)); break;  // MOV dir,dir (source first)
            case 0x86: case 0x87: writeDirect(b1, iram[R(op & 1)]); break;
            case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F:
                writeDirect(b1, R(op & 7));
                break;
            case 0x90:
                // Loads only the pointer currently selected, whose bytes live in the SFR cells;
                // the other one waits in shadowDptr_. DPP keeps its value.
                sfrs[sfr::DPH - 0x80] = b1;
                sfrs[sfr::DPL - 0x80] = b2;
                break;
            case 0xA6: case 0xA7: iram[R(op & 1)] = readDirect(b1); break;
            case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF:
                R(op & 7) = readDirect(b1);
                break;
            case 0xE5: A() = readDirect(b1); break;
            case 0xE6: case 0xE7: A() = iram[R(op & 1)]; break;
            case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: case 0xEF:
                A() = R(op & 7);
                break;
            case 0xF5: writeDirect(b1, A()); break;
            case 0xF6: case 0xF7: iram[R(op & 1)] = A(); break;
            case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE: case 0xFF:
                R(op & 7) = A();
                break;

            case 0x83: A() = code[static_cast<uint16_t>(pc + A())]; break;  // MOVC A,@A+PC
            case 0x93:                                                    // MOVC A,@A+DPTR
                // Code lookups ignore DPP and wrap at 16 bits. The pointer update comes afterwards
                // because the address uses the old DPTR.
                A() = code[static_cast<uint16_t>(dptr16() + A())];
                dptrAfterAccess();
                break;
            case 0xE0:
                A() = readXdata(dptrAddress());
                dptrAfterAccess();
                break;
            case 0xE2: case 0xE3: A() = readXdata(riAddress(op & 1)); break;
            case 0xF0:
                writeXdata(dptrAddress(), A());
                dptrAfterAccess();
                break;
            case 0xF2: case 0xF3: writeXdata(riAddress(op & 1), A()); break;

            case 0x84: {  // DIV AB
                uint8_t psw = PSW() & static_cast<uint8_t>(~(sfr::CY | sfr::OV));
                if (B() == 0) {
                    psw |= sfr::OV;  // A and B are left as they were
                } else {
                    // The quotient waits in q because the remainder still needs the old A. 0xFB /
                    // 0x12 leaves A = 0x0D and B = 0x11.
                    const uint8_t q = A() / B();
                    B() = A() % B();
                    A() = q;
                }
                PSW() = psw;
                break;
            }
            case 0xA4: {  // MUL AB
                // The product is formed at full width before A is overwritten. 0x50 * 0xA0 =
                // 0x3200 leaves A = 0x00 and B = 0x32, with OV set because the result does not fit
                // in A. CY is cleared in any case.
                const unsigned r = A() * B();
                A() = static_cast<uint8_t>(r);
                B() = static_cast<uint8_t>(r >> 8);
                PSW() = static_cast<uint8_t>((PSW() & ~(sfr::CY | sfr::OV)) | (r > 0xFF ? sfr::OV : 0));
                break;
            }
            case 0xA3: {  // INC DPTR
                // Carries from DPL into DPH and wraps from 0xFFFF to 0 without touching DPP.
                // DPCON's update modes have no effect on this instruction.
                const uint16_t d = static_cast<uint16_t>(dptr16() + 1);
                sfrs[sfr::DPL - 0x80] = static_cast<uint8_t>(d);
                sfrs[sfr::DPH - 0x80] = static_cast<uint8_t>(d >> 8);
                break;
            }
            case 0xA5:  // reserved: executes as a one-byte no-operation
                ++cpu.reservedOpcodes_;
                break;

            case 0xB4: case 0xB5: case 0xB6: case 0xB7: case 0xB8: case 0xB9: case 0xBA: case 0xBB:
            case 0xBC: case 0xBD: case 0xBE: case 0xBF: {  // CJNE
                uint8_t lhs, rhs;
                if (op == 0xB4) { lhs = A(); rhs = b1; }
                else if (op == 0xB5) { lhs = A(); rhs = readDirect(b1); }
                else if (op < 0xB8) { lhs = iram[R(op & 1)]; rhs = b1; }
                else { lhs = R(op & 7); rhs = b1; }
                // Carry reports an unsigned "less than", so a following JC or JNC orders the two
                // values. Neither operand is changed.
                setCarry(lhs < rhs);
                if (lhs != rhs) pc = rel(pc, b2);
                break;
            }
            case 0xC0: push(readDirect(b1)); break;
            // The pop, including the decrement of SP, completes before the store, so POP SP leaves
            // SP holding the popped value.
            case 0xD0: writeDirect(b1, pop()); break;
            case 0xC4: A() = static_cast<uint8_t>(A() << 4 | A() >> 4); break;  // SWAP
            case 0xC5: {
                // The old value must be taken before the write replaces it. For a port, A receives
                // the pin levels, not the latch.
                const uint8_t v = readDirect(b1);
                writeDirect(b1, A());
                A() = v;
                break;
            }
            case 0xC6: case 0xC7: {
                uint8_t& m = iram[R(op & 1)];
                const uint8_t v = m;
                m = A();
                A() = v;
                break;
            }
            case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF: {
                uint8_t& r = R(op & 7);
                const uint8_t v = r;
                r = A();
                A() = v;
                break;
            }
            case 0xD4: decimalAdjust(); break;
            case 0xD5: {  // DJNZ direct,rel
                // The decrement wraps, so a counter that starts at 0 loops 256 times. The branch
                // tests the computed value and does not read the destination back.
                const uint8_t v = static_cast<uint8_t>(readLatch(b1) - 1);
                writeDirect(b1, v);
                if (v) pc = rel(pc, b2);
                break;
            }
            case 0xD6: case 0xD7: {  // XCHD A,@Ri
                uint8_t& m = iram[R(op & 1)];
                // A is saved because both nibble merges need the original values: A = 0x36 and m =
                // 0x75 become 0x35 and 0x76.
                const uint8_t a = A();
                A() = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
                m = static_cast<uint8_t>((m & 0xF0) | (a & 0x0F));
                break;
            }
            case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
                if (--R(op & 7)) pc = rel(pc, b1);
                break;
            case 0xE4: A() = 0; break;
            case 0xF4: A() = static_cast<uint8_t>(~A()); break;
        }
    }
    // pc_ and instructions_ are stored only here, so code called from an SFR hook during the loop
    // sees their values from before this call.
    cpu.pc_ = pc;
    cpu.cycles_ = cyc;
    cpu.instructions_ += count;
}

void runInstructions(Aduc842Cpu& cpu, uint64_t untilCycle) { Aduc842Exec::run(cpu, untilCycle); }

}  // namespace korvel::sim
// clang-format on
