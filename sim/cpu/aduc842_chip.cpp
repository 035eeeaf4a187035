// SPDX-License-Identifier: GPL-3.0-or-later
// The rest of the part's own peripherals: data Flash/EE, watchdog, SPI and
// I2C masters, DACs, PWM, power supply monitor and the port pins.

#include <algorithm>
#include <cmath>

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim {

namespace {

// Data Flash/EE: 1024 pages of four bytes. The core waits while a command
// programs or erases.
constexpr double kProgramSeconds = 250e-6;  // a page, or one byte
constexpr double kEraseSeconds = 2e-3;      // a page, or all of it

enum FlashCommand : uint8_t {
    kRead = 0x01,
    kWrite = 0x02,
    kVerify = 0x04,
    kErasePage = 0x05,
    kEraseAll = 0x06,
    kReadByte = 0x81,
    kWriteByte = 0x82,
    kExuload = 0x0F,
    kUload = 0xF0,
};

// An instruction that writes WDCON right after the one that set WDWR ends
// at most this many cycles later.
constexpr uint64_t kWdwrWindow = 4;

}  // namespace

uint64_t Aduc842Cpu::cycleAt(double seconds) const {
    const double ahead = (seconds - secondsAtClockChange_) * coreClockHz();
    if (!(ahead > 0.0)) return cyclesAtClockChange_;
    return cyclesAtClockChange_ + static_cast<uint64_t>(std::ceil(ahead - 1e-6));
}

void Aduc842Cpu::notModelled(unsigned feature, const char* what) {
    const uint32_t bit = 1u << feature;
    if (notesGiven_ & bit) return;
    notesGiven_ |= bit;
    if (noteHandler_) noteHandler_(what);
}

// ---- Data Flash/EE ---------------------------------------------------------

void Aduc842Cpu::setDataFlash(uint8_t* data, std::function<void()> written) {
    dataFlash_ = data ? data : ownDataFlash_.data();
    dataFlashWritten_ = std::move(written);
}

void Aduc842Cpu::flashCommand(uint8_t command) {
    const unsigned address = (static_cast<unsigned>(sfrCell(sfr::EADRH)) << 8 | sfrCell(sfr::EADRL));
    const unsigned page = (address & 0x3FF) * 4;
    const unsigned byte = address & (kDataFlashSize - 1);
    uint8_t* edata = &sfrCell(sfr::EDATA1);  // EDATA1..4 are adjacent
    double busy = 0.0;
    bool changed = false;
    uint8_t result = command;
    switch (command) {
        case kRead: std::copy_n(dataFlash_ + page, 4, edata); break;
        case kWrite:
            for (unsigned i = 0; i < 4; ++i) dataFlash_[page + i] &= edata[i];
            busy = kProgramSeconds;
            changed = true;
            break;
        case kVerify: result = std::equal(edata, edata + 4, dataFlash_ + page) ? 0 : 1; break;
        case kErasePage:
            std::fill_n(dataFlash_ + page, 4, 0xFF);
            busy = kEraseSeconds;
            changed = true;
            break;
        case kEraseAll:
            std::fill_n(dataFlash_, kDataFlashSize, 0xFF);
            busy = kEraseSeconds;
            changed = true;
            break;
        case kReadByte: edata[0] = dataFlash_[byte]; break;
        case kWriteByte:
            dataFlash_[byte] &= edata[0];
            busy = kProgramSeconds;
            changed = true;
            break;
        case kExuload:
        case kUload: notModelled(6, "запись памяти программ из программы (ULOAD)"); break;
        default: break;
    }
    sfrCell(sfr::ECON) = result;
    if (changed && dataFlashWritten_) dataFlashWritten_();
    // The core is held until the Flash/EE is done.
    if (busy > 0.0) cycles_ += static_cast<uint64_t>(std::llround(busy * coreClockHz()));
}

// ---- Watchdog ----------------------------------------------------------------

double Aduc842Cpu::watchdogTimeout() const {
    const unsigned pre = sfrCell(sfr::WDCON) >> 4;
    // 2^PRE x 15.6 ms from the 32.768 kHz crystal; PRE = 8 times out at once.
    return pre <= 7 ? std::ldexp(512.0 / 32768.0, static_cast<int>(pre)) : 0.0;
}

void Aduc842Cpu::writeWdcon(uint8_t value) {
    uint8_t& wdcon = sfrCell(sfr::WDCON);
    if (wdOpen_ && cycles_ - wdOpenedAt_ <= kWdwrWindow) {
        wdOpen_ = false;
        // Setting WDE starts the watchdog over: this is how it is refreshed.
        if (value & sfr::WDE) wdStart_ = simulatedSeconds();
        wdcon = static_cast<uint8_t>(value & ~sfr::WDWR);
        if ((value & 0xF0) > 0x80) notModelled(7, "зарезервированные значения PRE сторожевого таймера");
        return;
    }
    // Only WDWR can be set without the sequence; it opens WDCON for the next instruction.
    wdOpen_ = value & sfr::WDWR;
    wdOpenedAt_ = cycles_;
}

void Aduc842Cpu::watchdogExpired() {
    uint8_t& wdcon = sfrCell(sfr::WDCON);
    if (wdcon & sfr::WDIR) {
        wdcon |= sfr::WDS;
        wdInterrupt_ = true;
        wdStart_ = simulatedSeconds();
        return;
    }
    ++watchdogResets_;
    ++tally_.watchdogResets;
    resetRegisters();
    sfrCell(sfr::WDCON) |= sfr::WDS;
    pc_ = 0;
}

// ---- SPI and I2C -------------------------------------------------------------

void Aduc842Cpu::writeSpidat(uint8_t value) {
    syncSpi();
    const uint8_t spicon = sfrCell(sfr::SPICON);
    sfrCell(sfr::SPIDAT) = value;
    if (!(spicon & sfr::SPE) || !(spicon & sfr::SPIM)) return;
    if (spiBusy_) {
        sfrCell(sfr::SPICON) |= sfr::WCOL;
        return;
    }
    // Eight bits at core clock / 2, 4, 8 or 16.
    spiBusy_ = true;
    spiDoneAt_ = cycles_ + 8 * (2u << (spicon & 3));
}

void Aduc842Cpu::syncSpi() {
    if (!spiBusy_ || cycles_ < spiDoneAt_) return;
    spiBusy_ = false;
    sfrCell(sfr::SPIDAT) = spiInput_;
    sfrCell(sfr::SPICON) |= sfr::ISPI;
}

// The master drives SDA through MDO when MDE enables it, and reads it back on
// MDI. Only the pull-up is on the bus: whatever is not driven low reads 1, so
// no address is ever acknowledged.
uint8_t Aduc842Cpu::readI2ccon() const {
    const uint8_t con = sfrCell(sfr::I2CCON);
    const bool low = (con & sfr::MDE) && !(con & sfr::MDO);
    return static_cast<uint8_t>((con & ~sfr::MDI) | (low ? 0 : sfr::MDI));
}

// ---- DACs, PWM, power supply monitor -----------------------------------------

double Aduc842Cpu::dacVolts(int dac) const {
    const uint8_t con = sfrCell(sfr::DACCON);
    const uint8_t powered = dac == 0 ? 0x01 : 0x02;
    const uint8_t notCleared = dac == 0 ? 0x08 : 0x10;
    const uint8_t supplyRange = dac == 0 ? 0x20 : 0x40;  // RNG0/RNG1: set for 0..AVDD, clear for 0..VREF
    if (!(con & powered) || !(con & notCleared)) return 0.0;
    const uint8_t lo = sfrCell(dac == 0 ? sfr::DAC0L : sfr::DAC1L);
    const uint8_t hi = sfrCell(dac == 0 ? sfr::DAC0H : sfr::DAC1H);
    const double range = (con & supplyRange) ? kSupply : kVref;
    if (con & 0x80) return range * lo / 256.0;  // 8-bit mode
    return range * ((hi & 0x0F) << 8 | lo) / 4096.0;
}

double Aduc842Cpu::pwmDuty(int channel) const {
    const unsigned mode = (sfrCell(sfr::PWMCON) >> 4) & 7;
    const unsigned pwm0 = static_cast<unsigned>(sfrCell(sfr::PWM0H)) << 8 | sfrCell(sfr::PWM0L);
    const unsigned pwm1 = static_cast<unsigned>(sfrCell(sfr::PWM1H)) << 8 | sfrCell(sfr::PWM1L);
    auto ratio = [](double high, double period) { return period > 0 ? std::min(1.0, high / period) : 0.0; };
    switch (mode) {
        case 1:  // one output: PWM1 is the period, PWM0 the high time
            return channel == 0 ? ratio(pwm0, pwm1) : -1.0;
        case 2:  // twin 8-bit: PWM1L is the period, PWM0L and PWM0H the high times
            return ratio(channel == 0 ? sfrCell(sfr::PWM0L) : sfrCell(sfr::PWM0H), sfrCell(sfr::PWM1L));
        case 3:
        case 4:
        case 6:  // 16-bit outputs over a 65536 period
            return ratio(channel == 0 ? pwm0 : pwm1, 65536.0);
        case 5:  // dual 8-bit
            return ratio(channel == 0 ? sfrCell(sfr::PWM0L) : sfrCell(sfr::PWM1L), 256.0);
        default: return -1.0;
    }
}

void Aduc842Cpu::setSupplyLow(bool low) {
    supplyLow_ = low;
    uint8_t& psm = sfrCell(sfr::PSMCON);
    if (!(psm & sfr::PSMEN)) return;
    if (low && (psm & sfr::CMPD)) psm |= sfr::PSMI;
    psm = static_cast<uint8_t>(low ? psm & ~sfr::CMPD : psm | sfr::CMPD);
}

// ---- Ports -------------------------------------------------------------------

void Aduc842Cpu::setPinsPulledLow(int port, uint8_t mask) {
    syncTimers();
    const uint8_t oldP3 = pins(3);
    pulledLow_[port & 3] = mask;
    if ((port & 3) == 3) externalInterruptPins(oldP3);
    scheduleEvents();
}

// INT0 and INT1 on P3.2 and P3.3: an edge-triggered input latches a falling edge.
void Aduc842Cpu::externalInterruptPins(uint8_t oldP3) {
    const uint8_t fell = oldP3 & ~pins(3);
    uint8_t& tcon = sfrCell(sfr::TCON);
    if ((fell & 0x04) && (tcon & sfr::IT0)) tcon |= sfr::IE0;
    if ((fell & 0x08) && (tcon & sfr::IT1)) tcon |= sfr::IE1;
}

void Aduc842Cpu::portWritten(uint8_t addr) {
    const int port = (addr >> 4) & 3;
    if (portHandler_) portHandler_(port, pins(port));
}

}  // namespace korvel::sim
