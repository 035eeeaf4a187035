// SPDX-License-Identifier: GPL-3.0-or-later
// The 12-bit ADC as an ideal converter: code = round(4096 * Vin / Vref),
// clipped to 0..4095. A conversion takes one ADC clock to synchronise, the
// acquisition clocks ADCCON1 asks for and 15 clocks to convert; the
// temperature channel always runs at core clock / 32 with four acquisition
// clocks. Results are worked out when the program looks (ADCCON2, ADCDATA),
// or at the end of a conversion when ADCI would interrupt, so a continuous
// conversion no one reads costs nothing.

#include <algorithm>
#include <cmath>

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim {

namespace {

constexpr unsigned kTemperatureChannel = 8;
constexpr unsigned kDac0Channel = 9;
constexpr unsigned kDac1Channel = 10;
constexpr unsigned kAgndChannel = 11;
constexpr unsigned kVrefChannel = 12;
// The temperature sensor's output at 25 degrees C and its slope.
constexpr double kSensorAt25 = 0.650;
constexpr double kSensorSlope = -0.002;
// P1 as a digital input reads high from here up (between VINL 0.8 V and VINH 2.0 V).
constexpr double kDigitalThreshold = 1.4;

}  // namespace

void Aduc842Cpu::setAdcInput(int channel, double volts) {
    syncAdc();
    adcInputs_[channel & 7] = volts;
    const uint8_t bit = static_cast<uint8_t>(1u << (channel & 7));
    p1High_ = static_cast<uint8_t>(volts >= kDigitalThreshold ? p1High_ | bit : p1High_ & ~bit);
}

uint64_t Aduc842Cpu::conversionCycles() const {
    const uint8_t con1 = sfrCell(sfr::ADCCON1);
    if (adcChannel_ == kTemperatureChannel) return (1 + 4 + 15) * 32;
    static constexpr uint64_t kDivider[] = {32, 4, 8, 2};
    const uint64_t acquisition = ((con1 >> 2) & 3) + 1;
    return (1 + acquisition + 15) * kDivider[(con1 >> 4) & 3];
}

uint16_t Aduc842Cpu::convert(unsigned channel) const {
    double volts = 0.0;
    if (channel < 8)
        volts = (pulledLow_[1] >> channel) & 1 ? 0.0 : adcInputs_[channel];  // a switch to ground
    else if (channel == kTemperatureChannel)
        volts = kSensorAt25 + kSensorSlope * (temperature_ - 25.0);
    else if (channel == kDac0Channel)
        volts = dacVolts(0);
    else if (channel == kDac1Channel)
        volts = dacVolts(1);
    else if (channel == kAgndChannel)
        volts = 0.0;
    else if (channel == kVrefChannel)
        volts = kVref;
    const double code = std::round(4096.0 * volts / kVref);
    return static_cast<uint16_t>(std::clamp(code, 0.0, 4095.0));
}

void Aduc842Cpu::startConversion() {
    if (!(sfrCell(sfr::ADCCON1) & sfr::MD1)) return;  // powered down: nothing starts
    adcChannel_ = sfrCell(sfr::ADCCON2) & 0x0F;
    adcBusy_ = true;
    adcDoneAt_ = cycles_ + conversionCycles();
}

void Aduc842Cpu::finishConversion() {
    const uint16_t code = convert(adcChannel_);
    sfrCell(sfr::ADCDATAL) = static_cast<uint8_t>(code);
    sfrCell(sfr::ADCDATAH) = static_cast<uint8_t>(adcChannel_ << 4 | code >> 8);
    uint8_t& con2 = sfrCell(sfr::ADCCON2);
    con2 = static_cast<uint8_t>((con2 | sfr::ADCI) & ~sfr::SCONV);
    adcBusy_ = false;
}

void Aduc842Cpu::syncAdc() {
    if (!adcBusy_ || cycles_ < adcDoneAt_) return;
    const uint8_t con2 = sfrCell(sfr::ADCCON2);
    if ((con2 & sfr::CCONV) && (sfrCell(sfr::ADCCON1) & sfr::MD1)) {
        // Back to back: every conversion of one channel gives the same code,
        // so only the last one that has ended matters.
        const uint64_t each = conversionCycles();
        const uint64_t ended = (cycles_ - adcDoneAt_) / each;
        const uint64_t lastEnd = adcDoneAt_ + ended * each;
        finishConversion();
        adcBusy_ = true;
        adcDoneAt_ = lastEnd + each;
        return;
    }
    finishConversion();
}

void Aduc842Cpu::writeAdccon2(uint8_t value) {
    syncAdc();
    uint8_t& con2 = sfrCell(sfr::ADCCON2);
    const uint8_t old = con2;
    con2 = value;
    if (value & sfr::DMA) notModelled(5, "режим DMA АЦП");
    const bool start = ((value & sfr::SCONV) && !(old & sfr::SCONV)) || ((value & sfr::CCONV) && !(old & sfr::CCONV));
    if (start && !adcBusy_) startConversion();
    if ((value & sfr::SCONV) && !(sfrCell(sfr::ADCCON1) & sfr::MD1)) con2 &= static_cast<uint8_t>(~sfr::SCONV);
}

}  // namespace korvel::sim
