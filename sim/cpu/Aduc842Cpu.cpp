// Reset, the run loop, SFR side effects and the interrupt controller.

#include "Aduc842Cpu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Aduc842Exec.h"
#include "Aduc842Sfr.h"
#include "Aduc842Timing.h"

namespace korvel::sim {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Interrupt sources the model raises, in the part's order of priority within
// one level. Enable bits in IE and priority bits in IP share their positions.
struct InterruptSource {
    uint8_t ieBit;
    uint16_t vector;
};
constexpr InterruptSource kSources[] = {
    {sfr::EX0, 0x0003},   // IE0
    {sfr::EADC, 0x0033},  // ADCI
    {sfr::ET0, 0x000B},   // TF0
    {sfr::EX1, 0x0013},   // IE1
    {sfr::ET1, 0x001B},   // TF1
    {sfr::ES, 0x0023},    // RI or TI
    {sfr::ET2, 0x002B},   // TF2 or EXF2
};

}  // namespace

Aduc842Cpu::Aduc842Cpu(const uint8_t* flash, size_t flashSize) : flash_(flash), flashSize_(flashSize) {
    powerOn();
}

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

    sfr_.fill(0);
    for (uint8_t port : {sfr::P0, sfr::P1, sfr::P2, sfr::P3}) sfrCell(port) = 0xFF;
    sfrCell(sfr::SP) = 0x07;
    sfrCell(sfr::PLLCON) = 0x53;  // PLL locked, CD = 3: 2.097152 MHz
    sfrCell(sfr::WDCON) = 0x10;
    sfrCell(sfr::PSMCON) = 0xDE;
    shadowDptr_.fill(0);

    pc_ = 0;
    cycles_ = 0;
    instructions_ = 0;
    reservedOpcodes_ = 0;
    secondsAtClockChange_ = 0.0;
    cyclesAtClockChange_ = 0;
    syncedAt_ = 0;
    breakRequested_ = false;
    interruptHoldoff_ = false;
    inService_ = 0;
    txBusy_ = false;
    txDoneAt_ = kNever;
    scheduleEvents();
}

uint64_t Aduc842Cpu::run(uint64_t maxCycles) {
    const uint64_t start = cycles_;
    const uint64_t target = maxCycles > kNever - start ? kNever : start + maxCycles;
    while (cycles_ < target) {
        if (cycles_ >= nextEvent_) processEvents();
        if (!interruptHoldoff_ && serviceInterrupt()) continue;

        const PowerState state = powerState();
        if (state == PowerState::PowerDown) {
            // Oscillator stopped: only a reset wakes the part, the idle pins never do.
            cycles_ = target;
            syncedAt_ = cycles_;
            break;
        }
        uint64_t limit = std::min(target, nextEvent_);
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
    return cycles_ - start;
}

uint64_t Aduc842Cpu::runFor(double seconds) {
    if (!(seconds > 0.0)) return 0;
    return run(static_cast<uint64_t>(std::llround(seconds * coreClockHz())));
}

double Aduc842Cpu::coreClockHz() const {
    return kPllHz / static_cast<double>(1u << (sfrCell(sfr::PLLCON) & 7));
}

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
    if (addr < 0x80) iram_[addr] = value; else writeSfr(addr, value);
}

uint8_t Aduc842Cpu::readSfr(uint8_t addr) {
    switch (addr) {
        case sfr::TCON: case sfr::TL0: case sfr::TL1: case sfr::TH0: case sfr::TH1:
        case sfr::T2CON: case sfr::TL2: case sfr::TH2:
            syncTimers();
            break;
        case sfr::PSW:
            return psw();
        default:
            break;
    }
    return sfrCell(addr);
}

void Aduc842Cpu::writeSfr(uint8_t addr, uint8_t value) {
    switch (addr) {
        case sfr::TCON: case sfr::TMOD: case sfr::TL0: case sfr::TL1: case sfr::TH0: case sfr::TH1:
        case sfr::T2CON: case sfr::RCAP2L: case sfr::RCAP2H: case sfr::TL2: case sfr::TH2:
            syncTimers();
            sfrCell(addr) = value;
            break;
        case sfr::SBUF:
            startTransmit(value);  // the cell keeps the received byte
            break;
        case sfr::IE: case sfr::IP:
            sfrCell(addr) = value;
            interruptHoldoff_ = true;
            break;
        case sfr::PLLCON:
            clockChanged();
            // LOCK and LTEA are read-only status bits.
            sfrCell(addr) = static_cast<uint8_t>((value & ~0x50) | (sfrCell(addr) & 0x50));
            break;
        case sfr::DPCON:
            selectDptr(value);
            break;
        default:
            sfrCell(addr) = value;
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

uint8_t Aduc842Cpu::pendingInterrupts() const {
    const uint8_t tcon = sfrCell(sfr::TCON);
    const uint8_t t2con = sfrCell(sfr::T2CON);
    const uint8_t scon = sfrCell(sfr::SCON);
    uint8_t flags = 0;
    if (tcon & sfr::IE0) flags |= sfr::EX0;
    if (tcon & sfr::TF0) flags |= sfr::ET0;
    if (tcon & sfr::IE1) flags |= sfr::EX1;
    if (tcon & sfr::TF1) flags |= sfr::ET1;
    if (scon & (sfr::RI | sfr::TI)) flags |= sfr::ES;
    if (t2con & (sfr::TF2 | sfr::EXF2)) flags |= sfr::ET2;
    if (sfrCell(sfr::ADCCON2) & sfr::ADCI) flags |= sfr::EADC;
    return flags & sfrCell(sfr::IE);
}

// The source the controller would vector to now, with its level (1 low,
// 2 high), or none.
static const InterruptSource* chooseInterrupt(uint8_t ie, uint8_t ip, uint8_t requested, uint8_t inService,
                                              uint8_t& level) {
    if (!(ie & sfr::EA) || (inService & 2) || !requested) return nullptr;
    for (const auto& s : kSources) {
        if ((requested & s.ieBit) && (ip & s.ieBit)) {
            level = 2;
            return &s;
        }
    }
    if (inService) return nullptr;
    for (const auto& s : kSources) {
        if (requested & s.ieBit) {
            level = 1;
            return &s;
        }
    }
    return nullptr;
}

bool Aduc842Cpu::interruptReady() const {
    uint8_t level = 0;
    return chooseInterrupt(sfrCell(sfr::IE), sfrCell(sfr::IP), pendingInterrupts(), inService_, level);
}

bool Aduc842Cpu::serviceInterrupt() {
    uint8_t level = 0;
    const InterruptSource* chosen =
        chooseInterrupt(sfrCell(sfr::IE), sfrCell(sfr::IP), pendingInterrupts(), inService_, level);
    if (!chosen) return false;

    // The flags of the timers 0/1 and the external inputs are cleared on the
    // way in; UART, timer 2 and ADC flags are the handler's to clear.
    uint8_t& tcon = sfrCell(sfr::TCON);
    switch (chosen->ieBit) {
        case sfr::EX0: tcon &= static_cast<uint8_t>(~sfr::IE0); break;
        case sfr::ET0: tcon &= static_cast<uint8_t>(~sfr::TF0); break;
        case sfr::EX1: tcon &= static_cast<uint8_t>(~sfr::IE1); break;
        case sfr::ET1: tcon &= static_cast<uint8_t>(~sfr::TF1); break;
        case sfr::EADC: sfrCell(sfr::ADCCON2) &= static_cast<uint8_t>(~sfr::ADCI); break;
        default: break;
    }
    pushByte(static_cast<uint8_t>(pc_));
    pushByte(static_cast<uint8_t>(pc_ >> 8));
    pc_ = chosen->vector;
    inService_ |= level;
    sfrCell(sfr::PCON) &= static_cast<uint8_t>(~sfr::IDL);
    cycles_ += timing::kInterruptCycles;
    scheduleEvents();
    return true;
}

bool Aduc842Cpu::returnFromInterrupt() {
    if (inService_ & 2) inService_ &= static_cast<uint8_t>(~2);
    else inService_ = 0;
    // Another interrupt waits: it comes after one more instruction.
    interruptHoldoff_ = interruptReady();
    return interruptHoldoff_;
}

}  // namespace korvel::sim
