// SPDX-License-Identifier: GPL-3.0-or-later
// Reset, the run loop, SFR side effects (dispatched from the SFR table) and
// the interrupt controller.

#include "sim/cpu/aduc842_cpu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/cpu/aduc842_exec.h"
#include "sim/cpu/aduc842_sfr.h"
#include "sim/cpu/aduc842_sfr_table.h"
#include "sim/cpu/aduc842_timing.h"

namespace korvel::sim {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Interrupt sources in the part's order of priority within one level. The
// request, enable and priority masks are 16 bits: IE's and IP's layout in the
// low byte, IEIP2's three sources above it, and the watchdog's interrupt,
// always enabled and high priority, at the top.
constexpr uint16_t kEsi = 0x100, kEpsm = 0x200, kEti = 0x400, kEwd = 0x800;
struct InterruptSource {
    uint16_t bit;
    uint16_t vector;
};
constexpr InterruptSource kSources[] = {
    {kEpsm, 0x0043},      // PSMI
    {kEwd, 0x005B},       // WDS, watchdog in interrupt mode
    {sfr::EX0, 0x0003},   // IE0
    {sfr::EADC, 0x0033},  // ADCI
    {sfr::ET0, 0x000B},   // TF0
    {sfr::EX1, 0x0013},   // IE1
    {sfr::ET1, 0x001B},   // TF1
    {kEsi, 0x003B},       // ISPI or I2CI
    {sfr::ES, 0x0023},    // RI or TI
    {sfr::ET2, 0x002B},   // TF2 or EXF2
    {kEti, 0x0053},       // TII
};

}  // namespace

Aduc842Cpu::Aduc842Cpu(const uint8_t* flash, size_t flashSize) : flash_(flash), flashSize_(flashSize) { powerOn(); }

void Aduc842Cpu::powerOn() {
    iram_.fill(0);
    xram_.fill(0);
    reset();
}

void Aduc842Cpu::reset(const uint8_t* flash, size_t flashSize) {
    flash_ = flash;
    flashSize_ = flashSize;
    reset();
}

void Aduc842Cpu::reset() {
    code_.fill(0xFF);
    const size_t n = flash_ ? std::min(flashSize_, kFlashSize) : 0;
    std::copy_n(flash_, n, code_.begin());
    std::copy_n(code_.begin(), 3, code_.begin() + 0x10000);

    cycles_ = 0;
    instructions_ = 0;
    reservedOpcodes_ = 0;
    tally_ = {};
    pcSampleCount_ = 0;
    lastSampleAt_ = 0.0;
    secondsAtClockChange_ = 0.0;
    cyclesAtClockChange_ = 0;
    resetRegisters();
}

void Aduc842Cpu::resetRegisters() {
    // The clock returns to its reset divider: time so far is kept.
    clockChanged();
    // PLLCON's 0x53: PLL locked, CD = 3, 2.097152 MHz.
    sfr_.fill(0);
    for (const sfr::SfrRow& row : sfr::kTable) sfrCell(row.address) = row.reset;
    shadowDptr_.fill(0);

    pc_ = 0;
    syncedAt_ = cycles_;
    breakRequested_ = false;
    interruptHoldoff_ = false;
    inService_ = 0;
    txBusy_ = false;
    txDoneAt_ = kNever;
    ticSteps_ = 0;
    ticInterval_ = 0;
    ticEventStale_ = true;
    adcBusy_ = false;
    wdOpen_ = false;
    wdInterrupt_ = false;
    spiBusy_ = false;
    scheduleEvents();
}

uint64_t Aduc842Cpu::run(uint64_t maxCycles) {
    const uint64_t start = cycles_;
    const uint64_t target = maxCycles > kNever - start ? kNever : start + maxCycles;
    while (cycles_ < target) {
        if (cycles_ >= nextEvent_) processEvents();
        if (!interruptHoldoff_ && serviceInterrupt()) continue;

        const PowerState state = powerState();
        uint64_t limit = std::min(target, nextEvent_);
        if (state == PowerState::PowerDown) {
            // The core clock is stopped; only what runs from the 32 kHz
            // crystal (time interval counter, watchdog) or a reset wakes it.
            cycles_ = std::max(cycles_, limit);
            syncedAt_ = cycles_;
            continue;
        }
        if (state == PowerState::Idle) {
            cycles_ = std::max(cycles_, limit);
            continue;
        }
        if (interruptHoldoff_) {
            // One more instruction runs before an interrupt can be taken.
            limit = cycles_ + 1;
            interruptHoldoff_ = false;
        }
        breakRequested_ = false;
        runInstructions(*this, limit);
    }
    const double now = simulatedSeconds();
    pcSamples_[pcSampleCount_++ % kPcSamples] = {pc_, now, now - lastSampleAt_};
    lastSampleAt_ = now;
    return cycles_ - start;
}

uint64_t Aduc842Cpu::runFor(double seconds) {
    if (!(seconds > 0.0)) return 0;
    return run(static_cast<uint64_t>(std::llround(seconds * coreClockHz())));
}

double Aduc842Cpu::coreClockHz() const { return kPllHz / static_cast<double>(1u << (sfrCell(sfr::PLLCON) & 7)); }

double Aduc842Cpu::simulatedSeconds() const {
    return secondsAtClockChange_ + static_cast<double>(cycles_ - cyclesAtClockChange_) / coreClockHz();
}

void Aduc842Cpu::clockChanged() {
    secondsAtClockChange_ = simulatedSeconds();
    cyclesAtClockChange_ = cycles_;
}

Aduc842Cpu::PowerState Aduc842Cpu::powerState() const {
    const uint8_t pcon = sfrCell(sfr::PCON);
    if (pcon & sfr::PD) return PowerState::PowerDown;
    if (pcon & sfr::IDL) return PowerState::Idle;
    return PowerState::Running;
}

uint8_t Aduc842Cpu::psw() const {
    const uint8_t p = static_cast<uint8_t>(__builtin_parity(acc()));
    return static_cast<uint8_t>((sfrCell(sfr::PSW) & ~sfr::PARITY) | p);
}

uint8_t Aduc842Cpu::sfr(uint8_t addr) { return addr < 0x80 ? iram_[addr] : readSfr(addr); }

void Aduc842Cpu::setSfr(uint8_t addr, uint8_t value) {
    if (addr < 0x80)
        iram_[addr] = value;
    else
        writeSfr(addr, value);
}

uint8_t Aduc842Cpu::readSfr(uint8_t addr) {
    switch (sfr::kHooks[addr - 0x80].read) {
        case sfr::Read::None: break;
        case sfr::Read::Timer: syncTimers(); break;
        case sfr::Read::Psw: return psw();
        case sfr::Read::Port: return pins((addr >> 4) & 3);
        case sfr::Read::Tic: syncTic(); break;
        case sfr::Read::Adc: syncAdc(); break;
        case sfr::Read::Adccon3: syncAdc(); return static_cast<uint8_t>((sfrCell(addr) & 0x7F) | (adcBusy_ ? 0x80 : 0));
        case sfr::Read::Spi: syncSpi(); break;
        case sfr::Read::I2ccon: return readI2ccon();
    }
    return sfrCell(addr);
}

void Aduc842Cpu::writeSfr(uint8_t addr, uint8_t value) {
    const sfr::Hooks& hooks = sfr::kHooks[addr - 0x80];
    if (hooks.retimesTic) ticEventStale_ = true;
    switch (hooks.write) {
        case sfr::Write::None:
        case sfr::Write::Store: sfrCell(addr) = value; break;
        case sfr::Write::Timer:
            syncTimers();
            sfrCell(addr) = value;
            break;
        case sfr::Write::Tmod:
            syncTimers();
            sfrCell(addr) = value;
            if (value & 0xCC) notModelled(0, "счёт внешних импульсов и управление таймерами 0/1 от выводов");
            break;
        case sfr::Write::T2con:
            syncTimers();
            sfrCell(addr) = value;
            if (value & (sfr::CNT2 | 0x08)) notModelled(1, "счёт внешних импульсов и захват таймера 2 от выводов");
            break;
        case sfr::Write::Sbuf:
            ++tally_.sbufWrites;
            startTransmit(value);  // the cell keeps the received byte
            break;
        case sfr::Write::Interrupt:
            sfrCell(addr) = value;
            interruptHoldoff_ = true;
            break;
        case sfr::Write::Pllcon:
            clockChanged();
            // LOCK and LTEA are read-only status bits.
            sfrCell(addr) = static_cast<uint8_t>((value & ~0x50) | (sfrCell(addr) & 0x50));
            break;
        case sfr::Write::Dpcon: selectDptr(value); break;
        case sfr::Write::Port: {
            const uint8_t oldP3 = pins(3);
            sfrCell(addr) = value;
            if (addr == sfr::P3) externalInterruptPins(oldP3);
            portWritten(addr);
            break;
        }
        case sfr::Write::Timecon: writeTimecon(value); break;
        case sfr::Write::TicCount:
            syncTic();
            sfrCell(addr) = value;
            break;
        case sfr::Write::Adccon1:
            syncAdc();
            sfrCell(addr) = value;
            if (value & sfr::EXC) notModelled(2, "запуск АЦП от вывода CONVST");
            // Conversions are made against the internal 2.5 V whatever this bit says.
            if (value & sfr::EXT_REF) notModelled(8, "внешний источник опорного напряжения АЦП (EXT_REF)");
            break;
        case sfr::Write::Adccon2: writeAdccon2(value); break;
        case sfr::Write::Adccon3:
            // Calibration ends at once and changes nothing: the converter is ideal.
            if (value & 0x01) notModelled(3, "калибровка АЦП");
            sfrCell(addr) = static_cast<uint8_t>(value & 0x7E);
            break;
        case sfr::Write::Daccon:
            // The outputs follow the data registers at once, never waiting for SYNC.
            sfrCell(addr) = value;
            if (!(value & sfr::DAC_SYNC)) notModelled(9, "отложенное обновление ЦАП (SYNC = 0 в DACCON)");
            break;
        case sfr::Write::Econ: flashCommand(value); break;
        case sfr::Write::Wdcon: writeWdcon(value); break;
        case sfr::Write::Spicon:
            syncSpi();
            sfrCell(addr) = value;
            if ((value & sfr::SPE) && !(value & sfr::SPIM)) notModelled(4, "SPI в режиме ведомого");
            break;
        case sfr::Write::Spidat: writeSpidat(value); break;
        case sfr::Write::I2ccon:
            // MDI is an input.
            sfrCell(addr) = static_cast<uint8_t>((value & ~sfr::MDI) | (sfrCell(addr) & sfr::MDI));
            break;
        case sfr::Write::Psmcon:
            // CMPD and PSMI belong to the monitor; PSMI is cleared by writing 0.
            sfrCell(addr) = static_cast<uint8_t>((value & ~(sfr::CMPD | sfr::PSMI)) | (sfrCell(addr) & sfr::CMPD) |
                                                 (sfrCell(addr) & value & sfr::PSMI));
            setSupplyLow(supplyLow_);
            break;
    }
    scheduleEvents();
    // The running block of instructions shortens itself to nextEvent_; it
    // has to stop early only for an interrupt or a change of power state.
    breakRequested_ = interruptReady() || powerState() != PowerState::Running;
    if (!breakRequested_) interruptHoldoff_ = false;
}

void Aduc842Cpu::selectDptr(uint8_t newDpcon) {
    uint8_t& dpcon = sfrCell(sfr::DPCON);
    if ((dpcon ^ newDpcon) & sfr::DPSEL) {
        std::swap(sfrCell(sfr::DPL), shadowDptr_[0]);
        std::swap(sfrCell(sfr::DPH), shadowDptr_[1]);
        std::swap(sfrCell(sfr::DPP), shadowDptr_[2]);
    }
    dpcon = newDpcon;
}

uint16_t Aduc842Cpu::pendingInterrupts() const {
    const uint8_t ie = sfrCell(sfr::IE);
    if (!(ie & sfr::EA)) return wdInterrupt_ ? kEwd : 0;  // only the watchdog ignores EA
    // Only the enabled sources are looked at: this runs at every interrupt.
    const uint16_t enabled = static_cast<uint16_t>(ie | (sfrCell(sfr::IEIP2) & 7) << 8);
    uint16_t flags = wdInterrupt_ ? kEwd : 0;
    if (enabled & (sfr::EX0 | sfr::ET0 | sfr::EX1 | sfr::ET1)) {
        const uint8_t tcon = sfrCell(sfr::TCON);
        // A level-triggered input asks for as long as its pin is low.
        const uint8_t p3 = pins(3);
        if ((tcon & sfr::IE0) || (!(tcon & sfr::IT0) && !(p3 & 0x04))) flags |= sfr::EX0;
        if (tcon & sfr::TF0) flags |= sfr::ET0;
        if ((tcon & sfr::IE1) || (!(tcon & sfr::IT1) && !(p3 & 0x08))) flags |= sfr::EX1;
        if (tcon & sfr::TF1) flags |= sfr::ET1;
    }
    if (sfrCell(sfr::SCON) & (sfr::RI | sfr::TI)) flags |= sfr::ES;
    if (sfrCell(sfr::T2CON) & (sfr::TF2 | sfr::EXF2)) flags |= sfr::ET2;
    if (sfrCell(sfr::ADCCON2) & sfr::ADCI) flags |= sfr::EADC;
    if (enabled & (kEsi | kEpsm | kEti)) {
        if ((sfrCell(sfr::SPICON) & sfr::ISPI) || (sfrCell(sfr::I2CCON) & sfr::I2CI)) flags |= kEsi;
        if (sfrCell(sfr::PSMCON) & sfr::PSMI) flags |= kEpsm;
        if (sfrCell(sfr::TIMECON) & sfr::TII) flags |= kEti;
    }
    flags &= enabled | kEwd;
    // In power-down only what runs from the crystal can wake the part.
    if (sfrCell(sfr::PCON) & sfr::PD) flags &= kEti | kEwd;
    return flags;
}

// The source the controller would vector to now, with its level (1 low,
// 2 high), or none. The watchdog's interrupt ignores EA.
static const InterruptSource* chooseInterrupt(uint8_t ie, uint16_t priorities, uint16_t requested, uint8_t inService,
                                              uint8_t& level) {
    if (!(ie & sfr::EA)) requested &= kEwd;
    if ((inService & 2) || !requested) return nullptr;
    if (const uint16_t high = requested & priorities) {
        for (const auto& s : kSources) {
            if (high & s.bit) {
                level = 2;
                return &s;
            }
        }
    }
    if (inService) return nullptr;
    for (const auto& s : kSources) {
        if (requested & s.bit) {
            level = 1;
            return &s;
        }
    }
    return nullptr;
}

static uint16_t priorities(uint8_t ip, uint8_t ieip2) {
    return static_cast<uint16_t>(ip | ((ieip2 >> 4) & 7) << 8 | kEwd);
}

bool Aduc842Cpu::interruptReady() const {
    uint8_t level = 0;
    return chooseInterrupt(sfrCell(sfr::IE), priorities(sfrCell(sfr::IP), sfrCell(sfr::IEIP2)), pendingInterrupts(),
                           inService_, level);
}

bool Aduc842Cpu::serviceInterrupt() {
    uint8_t level = 0;
    const InterruptSource* chosen = chooseInterrupt(sfrCell(sfr::IE), priorities(sfrCell(sfr::IP), sfrCell(sfr::IEIP2)),
                                                    pendingInterrupts(), inService_, level);
    if (!chosen) return false;

    // The flags of the timers 0/1, the external inputs and the ADC are
    // cleared on the way in; the others are the handler's to clear.
    uint8_t& tcon = sfrCell(sfr::TCON);
    switch (chosen->bit) {
        case sfr::EX0: tcon &= static_cast<uint8_t>(~sfr::IE0); break;
        case sfr::ET0: tcon &= static_cast<uint8_t>(~sfr::TF0); break;
        case sfr::EX1: tcon &= static_cast<uint8_t>(~sfr::IE1); break;
        case sfr::ET1: tcon &= static_cast<uint8_t>(~sfr::TF1); break;
        case sfr::EADC: sfrCell(sfr::ADCCON2) &= static_cast<uint8_t>(~sfr::ADCI); break;
        case kEwd: wdInterrupt_ = false; break;
        default: break;
    }
    pushByte(static_cast<uint8_t>(pc_));
    pushByte(static_cast<uint8_t>(pc_ >> 8));
    pc_ = chosen->vector;
    inService_ |= level;
    if (sfrCell(sfr::PCON) & sfr::PD) ticEventStale_ = true;
    sfrCell(sfr::PCON) &= static_cast<uint8_t>(~(sfr::IDL | sfr::PD));
    cycles_ += timing::kInterruptCycles;
    scheduleEvents();
    return true;
}

bool Aduc842Cpu::returnFromInterrupt() {
    if (inService_ & 2)
        inService_ &= static_cast<uint8_t>(~2);
    else
        inService_ = 0;
    // Another interrupt waits: it comes after one more instruction.
    interruptHoldoff_ = interruptReady();
    return interruptHoldoff_;
}

}  // namespace korvel::sim
