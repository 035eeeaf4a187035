// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842's SFRs by their datasheet names, with the values a reset gives
// them: the one list the model's reset and the debugger's names come from.
#include <cstdint>
#include <string_view>

#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim::sfr {

struct SfrRow {
    uint8_t address;
    std::string_view name;
    uint8_t reset;
};

inline constexpr SfrRow kTable[] = {
    {P0, "P0", 0xFF},         {SP, "SP", 0x07},         {DPL, "DPL", 0x00},        {DPH, "DPH", 0x00},
    {DPP, "DPP", 0x00},       {PCON, "PCON", 0x00},     {TCON, "TCON", 0x00},      {TMOD, "TMOD", 0x00},
    {TL0, "TL0", 0x00},       {TL1, "TL1", 0x00},       {TH0, "TH0", 0x00},        {TH1, "TH1", 0x00},
    {P1, "P1", 0xFF},         {SCON, "SCON", 0x00},     {SBUF, "SBUF", 0x00},      {I2CDAT, "I2CDAT", 0x00},
    {I2CADD, "I2CADD", 0x00}, {T3FD, "T3FD", 0x00},     {T3CON, "T3CON", 0x00},    {P2, "P2", 0xFF},
    {TIMECON, "TIMECON", 0},  {HTHSEC, "HTHSEC", 0x00}, {SEC, "SEC", 0x00},        {MIN, "MIN", 0x00},
    {HOUR, "HOUR", 0x00},     {INTVAL, "INTVAL", 0x00}, {DPCON, "DPCON", 0x00},    {IE, "IE", 0x00},
    {IEIP2, "IEIP2", 0xA0},   {PWMCON, "PWMCON", 0x00}, {CFG842, "CFG842", 0x00},  {P3, "P3", 0xFF},
    {PWM0L, "PWM0L", 0x00},   {PWM0H, "PWM0H", 0x00},   {PWM1L, "PWM1L", 0x00},    {PWM1H, "PWM1H", 0x00},
    {SPH, "SPH", 0x00},       {IP, "IP", 0x00},         {ECON, "ECON", 0x00},      {EDATA1, "EDATA1", 0x00},
    {EDATA2, "EDATA2", 0x00}, {EDATA3, "EDATA3", 0x00}, {EDATA4, "EDATA4", 0x00},  {WDCON, "WDCON", 0x10},
    {EADRL, "EADRL", 0x00},   {EADRH, "EADRH", 0x00},   {T2CON, "T2CON", 0x00},    {RCAP2L, "RCAP2L", 0x00},
    {RCAP2H, "RCAP2H", 0x00}, {TL2, "TL2", 0x00},       {TH2, "TH2", 0x00},        {PSW, "PSW", 0x00},
    {PLLCON, "PLLCON", 0x53}, {ADCCON2, "ADCCON2", 0},  {ADCDATAL, "ADCDATAL", 0}, {ADCDATAH, "ADCDATAH", 0},
    {PSMCON, "PSMCON", 0xDE}, {ACC, "ACC", 0x00},       {I2CCON, "I2CCON", 0x00},  {ADCCON1, "ADCCON1", 0x40},
    {B, "B", 0x00},           {ADCCON3, "ADCCON3", 0},  {SPIDAT, "SPIDAT", 0x00},  {SPICON, "SPICON", 0x04},
    {DAC0L, "DAC0L", 0x00},   {DAC0H, "DAC0H", 0x00},   {DAC1L, "DAC1L", 0x00},    {DAC1H, "DAC1H", 0x00},
    {DACCON, "DACCON", 0x04},
};

// The row of an address; null for an address the part has no register at.
constexpr const SfrRow* Find(uint8_t address) {
    for (const SfrRow& row : kTable)
        if (row.address == address) return &row;
    return nullptr;
}

// The row of a name, in any case; null for a name the part does not have.
constexpr const SfrRow* Find(std::string_view name) {
    for (const SfrRow& row : kTable) {
        if (row.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
            same = c == row.name[i];
        }
        if (same) return &row;
    }
    return nullptr;
}

}  // namespace korvel::sim::sfr
