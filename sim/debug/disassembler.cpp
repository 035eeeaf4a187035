// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/disassembler.h"

#include <array>
#include <cstdio>

#include "sim/cpu/aduc842_sfr_table.h"

namespace korvel::sim::debug {
namespace {

std::string Hex8(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
    return text;
}

std::string Hex16(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", v & 0xFFFF);
    return text;
}

// Bits of the bit-addressable SFRs, most significant first.
struct BitNames {
    uint8_t sfr;
    std::array<const char*, 8> names;
};
constexpr BitNames kBits[] = {
    {sfr::TCON, {"TF1", "TR1", "TF0", "TR0", "IE1", "IT1", "IE0", "IT0"}},
    {sfr::SCON, {"SM0", "SM1", "SM2", "REN", "TB8", "RB8", "TI", "RI"}},
    {sfr::IE, {"EA", "EADC", "ET2", "ES", "ET1", "EX1", "ET0", "EX0"}},
    {sfr::IP, {"PSI", "PADC", "PT2", "PS", "PT1", "PX1", "PT0", "PX0"}},
    {sfr::WDCON, {"PRE3", "PRE2", "PRE1", "PRE0", "WDIR", "WDS", "WDE", "WDWR"}},
    {sfr::T2CON, {"TF2", "EXF2", "RCLK", "TCLK", "EXEN2", "TR2", "CNT2", "CAP2"}},
    {sfr::PSW, {"CY", "AC", "F0", "RS1", "RS0", "OV", "F1", "P"}},
    {sfr::ADCCON2, {"ADCI", "DMA", "CCONV", "SCONV", "CS3", "CS2", "CS1", "CS0"}},
    {sfr::I2CCON, {"MDO", "MDE", "MCO", "MDI", "I2CM", "I2CRS", "I2CTX", "I2CI"}},
    {sfr::SPICON, {"ISPI", "WCOL", "SPE", "SPIM", "CPOL", "CPHA", "SPR1", "SPR0"}},
};

// Operand kinds of the instruction table.
enum Op : uint8_t {
    kNone,
    kA,
    kC,
    kAB,
    kDptr,
    kAtDptr,
    kAtAPc,
    kAtADptr,
    kRn,
    kAtRi,
    kDir,
    kImm,
    kImm16,
    kBit,
    kNotBit,
    kRel,
    kAddr11,
    kAddr16
};

struct Form {
    const char* name;
    Op ops[3];
};

// Opcodes 0x?0-0x?5 per row; 0x?6/7 take @Ri and 0x?8-F take Rn in the
// column's instruction, except where rows 0x?1 (AJMP/ACALL) say otherwise.
Form FormOf(uint8_t op) {
    if ((op & 0x1F) == 0x01) return {"ajmp", {kAddr11}};
    if ((op & 0x1F) == 0x11) return {"acall", {kAddr11}};
    const uint8_t row = op >> 4, col = op & 0x0F;
    // Columns 6-F share one instruction per row with @Ri or Rn.
    if (col >= 6) {
        const Op r = col >= 8 ? kRn : kAtRi;
        switch (row) {
            case 0x0: return {"inc", {r}};
            case 0x1: return {"dec", {r}};
            case 0x2: return {"add", {kA, r}};
            case 0x3: return {"addc", {kA, r}};
            case 0x4: return {"orl", {kA, r}};
            case 0x5: return {"anl", {kA, r}};
            case 0x6: return {"xrl", {kA, r}};
            case 0x7: return {"mov", {r, kImm}};
            case 0x8: return {"mov", {kDir, r}};
            case 0x9: return {"subb", {kA, r}};
            case 0xA: return {"mov", {r, kDir}};
            case 0xB: return {"cjne", {r, kImm, kRel}};
            case 0xC: return {"xch", {kA, r}};
            case 0xD: return r == kRn ? Form{"djnz", {r, kRel}} : Form{"xchd", {kA, r}};
            case 0xE: return {"mov", {kA, r}};
            default: return {"mov", {r, kA}};
        }
    }
    static const Form kLow[16][5] = {
        {{"nop", {}}, {}, {"ljmp", {kAddr16}}, {"rr", {kA}}, {"inc", {kA}}},
        {{"jbc", {kBit, kRel}}, {}, {"lcall", {kAddr16}}, {"rrc", {kA}}, {"dec", {kA}}},
        {{"jb", {kBit, kRel}}, {}, {"ret", {}}, {"rl", {kA}}, {"add", {kA, kImm}}},
        {{"jnb", {kBit, kRel}}, {}, {"reti", {}}, {"rlc", {kA}}, {"addc", {kA, kImm}}},
        {{"jc", {kRel}}, {}, {"orl", {kDir, kA}}, {"orl", {kDir, kImm}}, {"orl", {kA, kImm}}},
        {{"jnc", {kRel}}, {}, {"anl", {kDir, kA}}, {"anl", {kDir, kImm}}, {"anl", {kA, kImm}}},
        {{"jz", {kRel}}, {}, {"xrl", {kDir, kA}}, {"xrl", {kDir, kImm}}, {"xrl", {kA, kImm}}},
        {{"jnz", {kRel}}, {}, {"orl", {kC, kBit}}, {"jmp", {kAtADptr}}, {"mov", {kA, kImm}}},
        {{"sjmp", {kRel}}, {}, {"anl", {kC, kBit}}, {"movc", {kA, kAtAPc}}, {"div", {kAB}}},
        {{"mov", {kDptr, kImm16}}, {}, {"mov", {kBit, kC}}, {"movc", {kA, kAtADptr}}, {"subb", {kA, kImm}}},
        {{"orl", {kC, kNotBit}}, {}, {"mov", {kC, kBit}}, {"inc", {kDptr}}, {"mul", {kAB}}},
        {{"anl", {kC, kNotBit}}, {}, {"cpl", {kBit}}, {"cpl", {kC}}, {"cjne", {kA, kImm, kRel}}},
        {{"push", {kDir}}, {}, {"clr", {kBit}}, {"clr", {kC}}, {"swap", {kA}}},
        {{"pop", {kDir}}, {}, {"setb", {kBit}}, {"setb", {kC}}, {"da", {kA}}},
        {{"movx", {kA, kAtDptr}}, {}, {"movx", {kA, kAtRi}}, {"movx", {kA, kAtRi}}, {"clr", {kA}}},
        {{"movx", {kAtDptr, kA}}, {}, {"movx", {kAtRi, kA}}, {"movx", {kAtRi, kA}}, {"cpl", {kA}}},
    };
    if (col < 5) {
        // MOVX A,@Ri and MOVX @Ri,A sit at columns 2 and 3.
        return kLow[row][col];
    }
    // Column 5: the direct-address form of the row.
    switch (row) {
        case 0x0: return {"inc", {kDir}};
        case 0x1: return {"dec", {kDir}};
        case 0x2: return {"add", {kA, kDir}};
        case 0x3: return {"addc", {kA, kDir}};
        case 0x4: return {"orl", {kA, kDir}};
        case 0x5: return {"anl", {kA, kDir}};
        case 0x6: return {"xrl", {kA, kDir}};
        case 0x7: return {"mov", {kDir, kImm}};
        case 0x8: return {"mov", {kDir, kDir}};
        case 0x9: return {"subb", {kA, kDir}};
        case 0xA: return {"", {}};  // reserved
        case 0xB: return {"cjne", {kA, kDir, kRel}};
        case 0xC: return {"xch", {kA, kDir}};
        case 0xD: return {"djnz", {kDir, kRel}};
        case 0xE: return {"mov", {kA, kDir}};
        default: return {"mov", {kDir, kA}};
    }
}

int OperandBytes(Op op) {
    switch (op) {
        case kDir:
        case kImm:
        case kBit:
        case kNotBit:
        case kRel:
        case kAddr11: return 1;
        case kImm16:
        case kAddr16: return 2;
        default: return 0;
    }
}

}  // namespace

std::string DirectName(uint8_t address) {
    if (address >= 0x80)
        if (const sfr::SfrRow* row = sfr::Find(address)) return std::string(row->name);
    return Hex8(address);
}

std::string BitName(uint8_t bit) {
    if (bit < 0x80) return Hex8(0x20 + bit / 8) + "." + std::to_string(bit & 7);
    const uint8_t reg = bit & 0xF8;
    for (const BitNames& names : kBits)
        if (names.sfr == reg) return names.names[7 - (bit & 7)];
    return DirectName(reg) + "." + std::to_string(bit & 7);
}

int InstructionLength(uint8_t opcode) {
    const Form form = FormOf(opcode);
    int length = 1;
    for (Op op : form.ops) length += OperandBytes(op);
    return length;
}

Instruction Disassemble(uint16_t address, const uint8_t bytes[3]) {
    const uint8_t op = bytes[0];
    Instruction out;
    out.address = address;
    const Form form = FormOf(op);
    if (!*form.name) {
        out.text = "db " + Hex8(op);  // the reserved opcode 0xA5
        return out;
    }
    out.length = InstructionLength(op);
    const uint16_t next = static_cast<uint16_t>(address + out.length);
    // MOV dir,dir gives the source first.
    int at = 1;
    std::string operands[3];
    for (int i = 0; i < 3 && form.ops[i] != kNone; ++i) {
        const Op kind = form.ops[i];
        const uint8_t b = bytes[op == 0x85 && i == 0 ? 2 : op == 0x85 && i == 1 ? 1 : at];
        std::string& text = operands[i];
        switch (kind) {
            case kA: text = "a"; break;
            case kC: text = "c"; break;
            case kAB: text = "ab"; break;
            case kDptr: text = "dptr"; break;
            case kAtDptr: text = "@dptr"; break;
            case kAtAPc: text = "@a+pc"; break;
            case kAtADptr: text = "@a+dptr"; break;
            case kRn: text = "r" + std::to_string(op & 7); break;
            case kAtRi: text = "@r" + std::to_string(op & 1); break;
            case kDir: text = DirectName(b); break;
            case kImm: text = "#" + Hex8(b); break;
            case kImm16: text = "#" + Hex16(bytes[at] << 8 | bytes[at + 1]); break;
            case kBit: text = BitName(b); break;
            case kNotBit: text = "/" + BitName(b); break;
            case kRel: text = Hex16(next + static_cast<int8_t>(b)); break;
            case kAddr11: text = Hex16((next & 0xF800) | (op & 0xE0) << 3 | b); break;
            case kAddr16: text = Hex16(bytes[at] << 8 | bytes[at + 1]); break;
            case kNone: break;
        }
        at += OperandBytes(kind);
    }
    out.text = form.name;
    for (int i = 0; i < 3 && !operands[i].empty(); ++i) out.text += (i ? "," : " ") + operands[i];
    return out;
}

Instruction DisassembleAt(const CodeReader& code, uint16_t address) {
    const uint8_t bytes[3] = {code.CodeByte(address), code.CodeByte(static_cast<uint16_t>(address + 1)),
                              code.CodeByte(static_cast<uint16_t>(address + 2))};
    return Disassemble(address, bytes);
}

std::vector<Instruction> DisassembleAround(const CodeReader& code, uint16_t address, int before, int after) {
    // The earliest start whose chain of instructions lands on `address`,
    // from further back than the instructions wanted: a chain that starts
    // inside an instruction mostly falls into step within a few, and only
    // the last `before` are kept.
    std::vector<Instruction> out;
    for (int back = 3 * before + 16; back > 0; --back) {
        if (back > address) continue;
        std::vector<Instruction> chain;
        unsigned at = address - back;
        while (at < address) {
            chain.push_back(DisassembleAt(code, static_cast<uint16_t>(at)));
            at += chain.back().length;
        }
        if (at != address) continue;
        if (static_cast<int>(chain.size()) > before) chain.erase(chain.begin(), chain.end() - before);
        out = std::move(chain);
        break;
    }
    uint16_t at = address;
    for (int i = 0; i <= after; ++i) {
        out.push_back(DisassembleAt(code, at));
        at = static_cast<uint16_t>(at + out.back().length);
    }
    return out;
}

}  // namespace korvel::sim::debug
