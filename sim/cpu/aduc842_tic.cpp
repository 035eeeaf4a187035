// SPDX-License-Identifier: GPL-3.0-or-later
// The time interval counter: HTHSEC, SEC, MIN, HOUR and the interval counter,
// stepped at 128 Hz from the 32.768 kHz crystal whatever the core clock, in
// power-down too. It is brought up to date when the program reads it and at
// the interval's end when that can raise an interrupt or wake the part.

#include <cmath>
#include <limits>

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr double kStepsPerSecond = 128.0;  // 32768 Hz / 256

// 128 Hz steps in one unit of the interval counter, by TIMECON's ITS bits.
constexpr uint64_t kUnitSteps[] = {1, 128, 128 * 60, 128 * 3600};

}  // namespace

void Aduc842Cpu::syncTic() {
    if (!(sfrCell(sfr::TIMECON) & sfr::TCEN)) return;
    const auto due = static_cast<uint64_t>(std::floor((simulatedSeconds() - ticOrigin_) * kStepsPerSecond + 1e-9));
    if (ticSteps_ < due) ticEventStale_ = true;
    while (ticSteps_ < due) {
        ++ticSteps_;
        ticStep();
    }
}

void Aduc842Cpu::ticStep() {
    uint8_t& timecon = sfrCell(sfr::TIMECON);
    unsigned rolled = 0;  // 1: seconds, 2: minutes, 3: hours rolled over
    uint8_t& hth = sfrCell(sfr::HTHSEC);
    if (++hth >= 128) {
        hth = 0;
        rolled = 1;
        uint8_t& sec = sfrCell(sfr::SEC);
        if (++sec >= 60) {
            sec = 0;
            rolled = 2;
            uint8_t& min = sfrCell(sfr::MIN);
            if (++min >= 60) {
                min = 0;
                rolled = 3;
                uint8_t& hour = sfrCell(sfr::HOUR);
                ++hour;
                if ((timecon & sfr::TFH) && hour >= 24) hour = 0;
            }
        }
    }
    if (!(timecon & sfr::TIEN)) return;
    const unsigned its = (timecon >> 4) & 3;
    if (rolled < its) return;
    if (++ticInterval_ != sfrCell(sfr::INTVAL)) return;
    ticInterval_ = 0;
    timecon |= sfr::TII;
    // A single interval stops the counter.
    if (timecon & sfr::STI) timecon &= static_cast<uint8_t>(~sfr::TIEN);
}

void Aduc842Cpu::writeTimecon(uint8_t value) {
    syncTic();
    const uint8_t old = sfrCell(sfr::TIMECON);
    if ((value & sfr::TCEN) && !(old & sfr::TCEN)) {
        // The prescaler starts with the clock.
        ticOrigin_ = simulatedSeconds();
        ticSteps_ = 0;
    }
    if ((value & sfr::TIEN) && !(old & sfr::TIEN)) ticInterval_ = 0;
    sfrCell(sfr::TIMECON) = value;
}

uint64_t Aduc842Cpu::nextTicEvent() const {
    const uint8_t timecon = sfrCell(sfr::TIMECON);
    if ((timecon & (sfr::TCEN | sfr::TIEN | sfr::TII)) != (sfr::TCEN | sfr::TIEN)) return kNever;
    if (!(sfrCell(sfr::IEIP2) & sfr::ETI)) return kNever;
    if (!(sfrCell(sfr::IE) & sfr::EA) && powerState() != PowerState::PowerDown) return kNever;
    const unsigned its = (timecon >> 4) & 3;
    const uint64_t hth = std::min<uint8_t>(sfrCell(sfr::HTHSEC), 127);
    const uint64_t sec = std::min<uint8_t>(sfrCell(sfr::SEC), 59);
    const uint64_t min = std::min<uint8_t>(sfrCell(sfr::MIN), 59);
    uint64_t toUnit = 1;
    if (its >= 1) toUnit = 128 - hth;
    if (its >= 2) toUnit += (59 - sec) * 128;
    if (its >= 3) toUnit += (59 - min) * 128 * 60;
    unsigned units = static_cast<uint8_t>(sfrCell(sfr::INTVAL) - ticInterval_);
    if (units == 0) units = 256;
    const uint64_t steps = toUnit + (units - 1) * kUnitSteps[its];
    return cycleAt(ticOrigin_ + static_cast<double>(ticSteps_ + steps) / kStepsPerSecond);
}

Aduc842Cpu::TicTime Aduc842Cpu::ticTime() {
    syncTic();
    return {sfrCell(sfr::HOUR), sfrCell(sfr::MIN), sfrCell(sfr::SEC), sfrCell(sfr::HTHSEC)};
}

}  // namespace korvel::sim
