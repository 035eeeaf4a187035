// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842's SFRs by their datasheet names, with the values a reset gives
// them and what reading or writing each one does besides: the one list the
// model's reset, its SFR access, the interpreter's fast path and the
// debugger's names come from.
#include <array>
#include <cstdint>
#include <string_view>

#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim::sfr {

// What a read does before it gives the value; None reads the cell.
enum class Read : uint8_t {
    None,
    Timer,    // timers 0, 1, 2 brought up to date
    Psw,      // the parity flag follows the accumulator
    Port,     // the pins, not the latch
    Tic,      // the time interval counter brought up to date
    Adc,      // a conversion that has ended is finished
    Adccon3,  // the same, and the busy bit is the converter's
    Spi,      // a transfer that has ended is finished
    I2ccon,   // MDI is the data line's level
};

// What a write does. None is a plain cell the interpreter stores into
// itself; every other kind goes through the model, which looks at its
// events and interrupts again afterwards (Store: nothing more than that).
enum class Write : uint8_t {
    None,
    Store,
    Timer,      // timers brought up to date first
    Tmod,       // the same; counter and gate modes are not modelled
    T2con,      // the same; counting and capture from pins are not modelled
    Sbuf,       // starts a frame; the cell keeps the received byte
    Interrupt,  // enables and priorities: one more instruction before an interrupt
    Pllcon,     // a new core clock; the status bits are read-only
    Dpcon,      // switches the data pointer
    Port,       // new pin levels, maybe an edge on INT0/INT1
    Timecon,    // the counter started, stopped or cleared
    TicCount,   // the counter brought up to date first
    Adccon1,    // the converter's setup; CONVST and an external reference are not modelled
    Adccon2,    // starts conversions
    Adccon3,    // the busy bit is the converter's; calibration is not modelled
    Daccon,     // the outputs follow at once; SYNC is not modelled
    Econ,       // a Flash/EE command
    Wdcon,      // the watchdog's opening sequence
    Spicon,     // a slave is not modelled
    Spidat,     // starts a transfer
    I2ccon,     // MDI is an input
    Psmcon,     // the monitor's flags are its own
};

struct SfrRow {
    uint8_t address;
    std::string_view name;
    uint8_t reset;
    Read read;
    Write write;
    // The time interval counter's next event depends on this register.
    bool retimesTic = false;
};

// Address, name, reset value, read, write, retimesTic. The rows are laid out
// as columns; the formatter would pack them.
// clang-format off
inline constexpr SfrRow kTable[] = {
    {P0,       "P0",       0xFF, Read::Port,    Write::Port},
    {SP,       "SP",       0x07, Read::None,    Write::None},
    {DPL,      "DPL",      0x00, Read::None,    Write::None},
    {DPH,      "DPH",      0x00, Read::None,    Write::None},
    {DPP,      "DPP",      0x00, Read::None,    Write::None},
    {PCON,     "PCON",     0x00, Read::None,    Write::Store,     true},
    {TCON,     "TCON",     0x00, Read::Timer,   Write::Timer},
    {TMOD,     "TMOD",     0x00, Read::None,    Write::Tmod},
    {TL0,      "TL0",      0x00, Read::Timer,   Write::Timer},
    {TL1,      "TL1",      0x00, Read::Timer,   Write::Timer},
    {TH0,      "TH0",      0x00, Read::Timer,   Write::Timer},
    {TH1,      "TH1",      0x00, Read::Timer,   Write::Timer},
    {P1,       "P1",       0xFF, Read::Port,    Write::Port},
    {SCON,     "SCON",     0x00, Read::None,    Write::Store},
    {SBUF,     "SBUF",     0x00, Read::None,    Write::Sbuf},
    {I2CDAT,   "I2CDAT",   0x00, Read::None,    Write::None},
    {I2CADD,   "I2CADD",   0x00, Read::None,    Write::None},
    {T3FD,     "T3FD",     0x00, Read::None,    Write::None},
    {T3CON,    "T3CON",    0x00, Read::None,    Write::None},
    {P2,       "P2",       0xFF, Read::Port,    Write::Port},
    {TIMECON,  "TIMECON",  0x00, Read::Tic,     Write::Timecon,   true},
    {HTHSEC,   "HTHSEC",   0x00, Read::Tic,     Write::TicCount,  true},
    {SEC,      "SEC",      0x00, Read::Tic,     Write::TicCount,  true},
    {MIN,      "MIN",      0x00, Read::Tic,     Write::TicCount,  true},
    {HOUR,     "HOUR",     0x00, Read::Tic,     Write::TicCount},
    {INTVAL,   "INTVAL",   0x00, Read::None,    Write::TicCount,  true},
    {DPCON,    "DPCON",    0x00, Read::None,    Write::Dpcon},
    {IE,       "IE",       0x00, Read::None,    Write::Interrupt, true},
    {IEIP2,    "IEIP2",    0xA0, Read::None,    Write::Interrupt, true},
    {PWMCON,   "PWMCON",   0x00, Read::None,    Write::None},
    {CFG842,   "CFG842",   0x00, Read::None,    Write::None},
    {P3,       "P3",       0xFF, Read::Port,    Write::Port},
    {PWM0L,    "PWM0L",    0x00, Read::None,    Write::None},
    {PWM0H,    "PWM0H",    0x00, Read::None,    Write::None},
    {PWM1L,    "PWM1L",    0x00, Read::None,    Write::None},
    {PWM1H,    "PWM1H",    0x00, Read::None,    Write::None},
    {SPH,      "SPH",      0x00, Read::None,    Write::None},
    {IP,       "IP",       0x00, Read::None,    Write::Interrupt},
    {ECON,     "ECON",     0x00, Read::None,    Write::Econ},
    {EDATA1,   "EDATA1",   0x00, Read::None,    Write::None},
    {EDATA2,   "EDATA2",   0x00, Read::None,    Write::None},
    {EDATA3,   "EDATA3",   0x00, Read::None,    Write::None},
    {EDATA4,   "EDATA4",   0x00, Read::None,    Write::None},
    {WDCON,    "WDCON",    0x10, Read::None,    Write::Wdcon},
    {EADRL,    "EADRL",    0x00, Read::None,    Write::None},
    {EADRH,    "EADRH",    0x00, Read::None,    Write::None},
    {T2CON,    "T2CON",    0x00, Read::Timer,   Write::T2con},
    {RCAP2L,   "RCAP2L",   0x00, Read::None,    Write::Timer},
    {RCAP2H,   "RCAP2H",   0x00, Read::None,    Write::Timer},
    {TL2,      "TL2",      0x00, Read::Timer,   Write::Timer},
    {TH2,      "TH2",      0x00, Read::Timer,   Write::Timer},
    {PSW,      "PSW",      0x00, Read::Psw,     Write::None},
    {PLLCON,   "PLLCON",   0x53, Read::None,    Write::Pllcon,    true},
    {ADCCON2,  "ADCCON2",  0x00, Read::Adc,     Write::Adccon2},
    {ADCDATAL, "ADCDATAL", 0x00, Read::Adc,     Write::Store},
    {ADCDATAH, "ADCDATAH", 0x00, Read::Adc,     Write::Store},
    {PSMCON,   "PSMCON",   0xDE, Read::None,    Write::Psmcon},
    {ACC,      "ACC",      0x00, Read::None,    Write::None},
    {I2CCON,   "I2CCON",   0x00, Read::I2ccon,  Write::I2ccon},
    {ADCCON1,  "ADCCON1",  0x40, Read::None,    Write::Adccon1},
    {B,        "B",        0x00, Read::None,    Write::None},
    {ADCCON3,  "ADCCON3",  0x00, Read::Adccon3, Write::Adccon3},
    {SPIDAT,   "SPIDAT",   0x00, Read::Spi,     Write::Spidat},
    {SPICON,   "SPICON",   0x04, Read::Spi,     Write::Spicon},
    {DAC0L,    "DAC0L",    0x00, Read::None,    Write::None},
    {DAC0H,    "DAC0H",    0x00, Read::None,    Write::None},
    {DAC1L,    "DAC1L",    0x00, Read::None,    Write::None},
    {DAC1H,    "DAC1H",    0x00, Read::None,    Write::None},
    {DACCON,   "DACCON",   0x04, Read::None,    Write::Daccon},
};
// clang-format on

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

// What an access to each address does, indexed by address - 0x80; addresses
// without a register are plain cells.
struct Hooks {
    Read read = Read::None;
    Write write = Write::None;
    bool retimesTic = false;
};
inline constexpr std::array<Hooks, 128> kHooks = [] {
    std::array<Hooks, 128> t{};
    for (const SfrRow& row : kTable) t[row.address - 0x80] = {row.read, row.write, row.retimesTic};
    return t;
}();

// Every row's address is an SFR address of its own, or a register would be
// lost from the reset, the hooks or the debugger's names.
static_assert([] {
    for (const SfrRow& row : kTable)
        if (row.address < 0x80 || Find(row.address) != &row) return false;
    return true;
}());

}  // namespace korvel::sim::sfr
