// SPDX-License-Identifier: GPL-3.0-or-later
// Timers 0, 1, 2, the timer 3 baud-rate generator and the UART.
//
// Timers count core clock cycles (the single-cycle core's machine cycle).
// They are advanced lazily: when the program reads or writes one of their
// registers, and at the overflows that could raise an interrupt. Counter
// inputs (T0, T1, T2, T2EX) and the gate inputs INT0, INT1 are pins that stay
// idle high on this board: a counter never counts, a gate is always open.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

uint8_t timerMode(uint8_t tmod, int timer) { return (tmod >> (4 * timer)) & 3; }
bool counterInput(uint8_t tmod, int timer) { return tmod & (0x04 << (4 * timer)); }

}  // namespace

bool Aduc842Cpu::timerRuns(int timer) const {
    const uint8_t tmod = sfrCell(sfr::TMOD);
    const uint8_t tcon = sfrCell(sfr::TCON);
    if (counterInput(tmod, timer)) return false;
    if (timer == 0) return tcon & sfr::TR0;
    if (timerMode(tmod, 1) == 3) return false;
    // With timer 0 in mode 3, TR1 belongs to TH0 and timer 1 runs free.
    if (timerMode(tmod, 0) == 3) return true;
    return tcon & sfr::TR1;
}

void Aduc842Cpu::syncTimers() {
    if (cycles_ <= syncedAt_) return;
    const uint64_t counts = cycles_ - syncedAt_;
    syncedAt_ = cycles_;
    const uint8_t tmod = sfrCell(sfr::TMOD);
    if (timerMode(tmod, 0) == 3)
        advanceTimer0Mode3(counts);
    else if (timerRuns(0))
        advanceTimer01(0, counts);
    if (timerRuns(1)) advanceTimer01(1, counts);
    const uint8_t t2con = sfrCell(sfr::T2CON);
    if ((t2con & sfr::TR2) && !(t2con & sfr::CNT2) && advanceTimer2(counts)) {
        // ADCCON1.T2C: each overflow of timer 2 starts a conversion.
        if ((sfrCell(sfr::ADCCON1) & sfr::T2C) && !adcBusy_) startConversion();
    }
}

void Aduc842Cpu::advanceTimer01(int timer, uint64_t counts) {
    uint8_t& tl = sfrCell(timer == 0 ? sfr::TL0 : sfr::TL1);
    uint8_t& th = sfrCell(timer == 0 ? sfr::TH0 : sfr::TH1);
    const uint8_t mode = timerMode(sfrCell(sfr::TMOD), timer);
    bool overflow = false;
    if (mode == 2) {
        if (tl + counts < 256) {
            tl = static_cast<uint8_t>(tl + counts);
        } else {
            const uint64_t rest = counts - (256 - tl);
            tl = static_cast<uint8_t>(th + rest % (256 - th));
            overflow = true;
        }
    } else {
        // Mode 0: 13 bits, TH above the low five bits of TL; mode 1: 16 bits.
        const unsigned bits = mode == 0 ? 13 : 16;
        const uint64_t value =
            mode == 0 ? (static_cast<uint64_t>(th) << 5 | (tl & 0x1F)) : (static_cast<uint64_t>(th) << 8 | tl);
        const uint64_t total = value + counts;
        overflow = total >> bits;
        const uint64_t v = total & ((1u << bits) - 1);
        if (mode == 0) {
            th = static_cast<uint8_t>(v >> 5);
            tl = static_cast<uint8_t>((tl & 0xE0) | (v & 0x1F));
        } else {
            th = static_cast<uint8_t>(v >> 8);
            tl = static_cast<uint8_t>(v);
        }
    }
    // Timer 1 has no flag of its own while timer 0 is in mode 3.
    if (overflow && !(timer == 1 && timerMode(sfrCell(sfr::TMOD), 0) == 3))
        sfrCell(sfr::TCON) |= timer == 0 ? sfr::TF0 : sfr::TF1;
}

void Aduc842Cpu::advanceTimer0Mode3(uint64_t counts) {
    uint8_t& tcon = sfrCell(sfr::TCON);
    auto advance8 = [&](uint8_t& reg, uint8_t flag) {
        const uint64_t total = reg + counts;
        if (total > 0xFF) tcon |= flag;
        reg = static_cast<uint8_t>(total);
    };
    if ((tcon & sfr::TR0) && !counterInput(sfrCell(sfr::TMOD), 0)) advance8(sfrCell(sfr::TL0), sfr::TF0);
    if (tcon & sfr::TR1) advance8(sfrCell(sfr::TH0), sfr::TF1);
}

bool Aduc842Cpu::advanceTimer2(uint64_t counts) {
    uint8_t& t2con = sfrCell(sfr::T2CON);
    const uint64_t value = static_cast<uint64_t>(sfrCell(sfr::TH2)) << 8 | sfrCell(sfr::TL2);
    const bool baud = t2con & (sfr::RCLK | sfr::TCLK);
    uint64_t v = value + counts;
    const bool overflow = v > 0xFFFF;
    if (overflow) {
        if (baud || !(t2con & sfr::CAP2)) {
            const uint64_t reload = static_cast<uint64_t>(sfrCell(sfr::RCAP2H)) << 8 | sfrCell(sfr::RCAP2L);
            const uint64_t rest = v - 0x10000;
            v = reload + rest % (0x10000 - reload);
        } else {
            v &= 0xFFFF;
        }
        if (!baud) t2con |= sfr::TF2;
    }
    sfrCell(sfr::TL2) = static_cast<uint8_t>(v);
    sfrCell(sfr::TH2) = static_cast<uint8_t>(v >> 8);
    return overflow;
}

uint64_t Aduc842Cpu::cyclesToOverflow01(int timer) const {
    const uint8_t tl = sfrCell(timer == 0 ? sfr::TL0 : sfr::TL1);
    const uint8_t th = sfrCell(timer == 0 ? sfr::TH0 : sfr::TH1);
    switch (timerMode(sfrCell(sfr::TMOD), timer)) {
        case 0: return 0x2000 - (static_cast<unsigned>(th) << 5 | (tl & 0x1F));
        case 1: return 0x10000 - (static_cast<unsigned>(th) << 8 | tl);
        default: return 0x100 - tl;  // mode 2, and TL0 in mode 3
    }
}

void Aduc842Cpu::scheduleEvents() {
    syncTimers();
    uint64_t next = !txBusy_ ? kNever : txStopReached_ ? txDoneAt_ : txStopAt_;
    const uint8_t ie = sfrCell(sfr::IE);
    if (ie & sfr::EA) {
        // Overflows need an event only where they could raise an interrupt;
        // otherwise the flags are brought up to date when they are read.
        const uint8_t tcon = sfrCell(sfr::TCON);
        const bool t0mode3 = timerMode(sfrCell(sfr::TMOD), 0) == 3;
        auto at = [&](uint64_t counts) { next = std::min(next, cycles_ + counts); };
        if ((ie & sfr::ET0) && !(tcon & sfr::TF0)) {
            const bool runs = t0mode3 ? (tcon & sfr::TR0) && !counterInput(sfrCell(sfr::TMOD), 0) : timerRuns(0);
            if (runs) at(cyclesToOverflow01(0));
        }
        if ((ie & sfr::ET1) && !(tcon & sfr::TF1)) {
            if (t0mode3) {
                if (tcon & sfr::TR1) at(0x100 - sfrCell(sfr::TH0));
            } else if (timerRuns(1)) {
                at(cyclesToOverflow01(1));
            }
        }
        const uint8_t t2con = sfrCell(sfr::T2CON);
        if ((ie & sfr::ET2) && !(t2con & (sfr::TF2 | sfr::RCLK | sfr::TCLK)) && (t2con & sfr::TR2) &&
            !(t2con & sfr::CNT2)) {
            at(0x10000 - (static_cast<unsigned>(sfrCell(sfr::TH2)) << 8 | sfrCell(sfr::TL2)));
        }
        // The ADC and SPI are looked at when the program reads them, or at
        // the end of their work when that interrupts.
        if (adcBusy_ && (ie & sfr::EADC)) next = std::min(next, adcDoneAt_);
        if (spiBusy_ && (sfrCell(sfr::IEIP2) & sfr::ESI)) next = std::min(next, spiDoneAt_);
    }
    const uint8_t t2con = sfrCell(sfr::T2CON);
    if ((sfrCell(sfr::ADCCON1) & (sfr::MD1 | sfr::T2C)) == (sfr::MD1 | sfr::T2C) && (t2con & sfr::TR2) &&
        !(t2con & sfr::CNT2))
        next =
            std::min(next, cycles_ + (0x10000 - (static_cast<unsigned>(sfrCell(sfr::TH2)) << 8 | sfrCell(sfr::TL2))));
    if (sfrCell(sfr::TIMECON) & sfr::TIEN) {
        // Worked out again only after something it depends on has changed.
        if (ticEventStale_) {
            ticEventAt_ = nextTicEvent();
            ticEventStale_ = false;
        }
        next = std::min(next, ticEventAt_);
    }
    if (sfrCell(sfr::WDCON) & sfr::WDE) next = std::min(next, cycleAt(wdStart_ + watchdogTimeout()));
    nextEvent_ = next;
}

void Aduc842Cpu::processEvents() {
    syncTimers();
    if (txBusy_ && !txStopReached_ && cycles_ >= txStopAt_) reachStopBit();
    if (txBusy_ && cycles_ >= txDoneAt_) finishTransmit();
    // The ADC, SPI and the time interval counter are brought up to date here
    // only when they may interrupt now; otherwise when the program reads them.
    const uint8_t ie = sfrCell(sfr::IE);
    if (adcBusy_ && cycles_ >= adcDoneAt_ && (ie & sfr::EA) && (ie & sfr::EADC)) syncAdc();
    if (spiBusy_ && cycles_ >= spiDoneAt_) syncSpi();
    if ((sfrCell(sfr::TIMECON) & sfr::TIEN) && (ticEventStale_ || cycles_ >= ticEventAt_)) syncTic();
    if ((sfrCell(sfr::WDCON) & sfr::WDE) && cycles_ >= cycleAt(wdStart_ + watchdogTimeout())) watchdogExpired();
    scheduleEvents();
}

// --- UART -------------------------------------------------------------------

double Aduc842Cpu::timer1BitRate() const {
    if (!timerRuns(1)) return 0.0;
    double period = 0.0;
    switch (timerMode(sfrCell(sfr::TMOD), 1)) {
        case 0: period = 0x2000; break;
        case 1: period = 0x10000; break;
        case 2: period = 0x100 - sfrCell(sfr::TH1); break;
        default: return 0.0;
    }
    const double smod = (sfrCell(sfr::PCON) & sfr::SMOD) ? 2.0 : 1.0;
    return coreClockHz() / period * smod / 32.0;
}

double Aduc842Cpu::timer2BitRate() const {
    const uint8_t t2con = sfrCell(sfr::T2CON);
    if (!(t2con & sfr::TR2) || (t2con & sfr::CNT2)) return 0.0;
    const unsigned reload = static_cast<unsigned>(sfrCell(sfr::RCAP2H)) << 8 | sfrCell(sfr::RCAP2L);
    return coreClockHz() / (16.0 * (0x10000 - reload));
}

double Aduc842Cpu::bitRateFor(bool transmit) const {
    const double f = coreClockHz();
    switch (sfrCell(sfr::SCON) >> 6) {
        case 0: return f / 12.0;  // shift register mode
        case 2: return f * ((sfrCell(sfr::PCON) & sfr::SMOD) ? 2.0 : 1.0) / 32.0;
        default: break;
    }
    const uint8_t t3con = sfrCell(sfr::T3CON);
    if (t3con & sfr::T3BAUDEN) {
        // f / 2^DIV, then the fractional divider (1 + T3FD/64), then 16.
        const double div = static_cast<double>(1u << (t3con & 7));
        return 4.0 * f / (div * (sfrCell(sfr::T3FD) + 64.0));
    }
    const uint8_t t2con = sfrCell(sfr::T2CON);
    if (t2con & (transmit ? sfr::TCLK : sfr::RCLK)) return timer2BitRate();
    return timer1BitRate();
}

double Aduc842Cpu::uartBitRate() const { return bitRateFor(true); }
double Aduc842Cpu::uartReceiveBitRate() const { return bitRateFor(false); }

void Aduc842Cpu::startTransmit(uint8_t byte) {
    if (!txBusy_) {
        beginFrame(byte, cycles_);
        return;
    }
    // During the stop bit the frame is whole already: the new byte goes out
    // once the stop bit has ended. Earlier, the write restarts the shift
    // register: the frame on the line is garbled and never arrives, the new
    // one goes out whole and sets TI at its own stop bit.
    if (txStopReached_)
        txNext_ = byte;
    else
        beginFrame(byte, cycles_);
}

void Aduc842Cpu::beginFrame(uint8_t byte, uint64_t at) {
    const unsigned mode = sfrCell(sfr::SCON) >> 6;
    const double bits = mode == 0 ? 8.0 : mode == 1 ? 10.0 : 11.0;
    const double stopBits = mode == 0 ? 0.0 : 1.0;  // mode 0 sets TI after its eighth bit
    txByte_ = byte;
    txBitRate_ = bitRateFor(true);
    txBusy_ = true;
    txStopReached_ = false;
    txNext_.reset();
    if (txBitRate_ <= 0.0) {
        txStopAt_ = txDoneAt_ = kNever;  // no baud clock: the shift register never moves
        return;
    }
    const double bitCycles = coreClockHz() / txBitRate_;
    const auto frame = std::max<uint64_t>(static_cast<uint64_t>(std::llround(bits * bitCycles)), 1);
    const auto stop = static_cast<uint64_t>(std::llround((bits - stopBits) * bitCycles));
    txDoneAt_ = at + frame;
    txStopAt_ = at + std::min(stop, frame);
}

void Aduc842Cpu::reachStopBit() {
    txStopReached_ = true;
    sfrCell(sfr::SCON) |= sfr::TI;
}

void Aduc842Cpu::finishTransmit() {
    if (!txStopReached_) reachStopBit();
    txBusy_ = false;
    const uint64_t end = txEndedAt_ = txDoneAt_;
    txStopAt_ = txDoneAt_ = kNever;
    // Mode 0 shifts bits synchronously; it is no frame a UART could read.
    if ((sfrCell(sfr::SCON) >> 6) != 0 && transmitHandler_) transmitHandler_(txByte_, txBitRate_);
    // Back to back: the waiting byte starts as the stop bit ends.
    if (const std::optional<uint8_t> next = std::exchange(txNext_, std::nullopt)) beginFrame(*next, end);
}

void Aduc842Cpu::receiveByte(uint8_t byte) {
    uint8_t& scon = sfrCell(sfr::SCON);
    if (!(scon & sfr::REN) || (scon >> 6) == 0) return;
    if (scon & sfr::RI) return;  // overrun: the unread byte stays, the new one is lost
    sfrCell(sfr::SBUF) = byte;
    scon |= 0x04 | sfr::RI;  // RB8 holds the stop bit
}

}  // namespace korvel::sim
