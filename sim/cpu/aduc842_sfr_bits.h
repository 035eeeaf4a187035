// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842's SFR bits by their datasheet names, for the debugger: a bit
// address is the SFR's address plus the bit's number. The ports' bits are
// named as SDCC's headers write them (P3_2), besides.
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::sim::sfr {

struct SfrBitNames {
    uint8_t address;            // a bit-addressable SFR
    std::string_view names[8];  // bit 7 first
};

// clang-format off
inline constexpr SfrBitNames kBitNames[] = {
    {0x88, {"TF1", "TR1", "TF0", "TR0", "IE1", "IT1", "IE0", "IT0"}},          // TCON
    {0x98, {"SM0", "SM1", "SM2", "REN", "TB8", "RB8", "TI", "RI"}},            // SCON
    {0xA8, {"EA", "EADC", "ET2", "ES", "ET1", "EX1", "ET0", "EX0"}},           // IE
    {0xB8, {"PSI", "PADC", "PT2", "PS", "PT1", "PX1", "PT0", "PX0"}},          // IP
    {0xC0, {"PRE3", "PRE2", "PRE1", "PRE0", "WDIR", "WDS", "WDE", "WDWR"}},    // WDCON
    {0xC8, {"TF2", "EXF2", "RCLK", "TCLK", "EXEN2", "TR2", "CNT2", "CAP2"}},   // T2CON
    {0xD0, {"CY", "AC", "F0", "RS1", "RS0", "OV", "F1", "P"}},                 // PSW
    {0xD8, {"ADCI", "DMA", "CCONV", "SCONV", "CS3", "CS2", "CS1", "CS0"}},     // ADCCON2
    {0xE8, {"MDO", "MDE", "MCO", "MDI", "I2CM", "I2CRS", "I2CTX", "I2CI"}},    // I2CCON
    {0xF8, {"ISPI", "WCOL", "SPE", "SPIM", "CPOL", "CPHA", "SPR1", "SPR0"}},   // SPICON
};
// clang-format on

constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// The bit address of a named bit, any case; "P3_2" is port 3's bit 2.
constexpr std::optional<uint8_t> BitNamed(std::string_view name) {
    for (const SfrBitNames& row : kBitNames)
        for (int i = 0; i < 8; ++i)
            if (SameName(name, row.names[i])) return static_cast<uint8_t>(row.address + 7 - i);
    if (name.size() == 4 && (name[0] == 'P' || name[0] == 'p') && name[1] >= '0' && name[1] <= '3' && name[2] == '_' &&
        name[3] >= '0' && name[3] <= '7')
        return static_cast<uint8_t>(0x80 + (name[1] - '0') * 0x10 + (name[3] - '0'));
    return std::nullopt;
}

static_assert(BitNamed("TI") == 0x99 && BitNamed("p3_2") == 0xB2 && BitNamed("CS0") == 0xD8);

}  // namespace korvel::sim::sfr
