// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "chip/aduc842.h"

namespace korvel::sim {

// The ADuC842 as its user program sees it: the single-cycle 8052 core with
// 256 bytes of internal RAM, the SFRs, 2 kB of on-chip XRAM, timers 0, 1, 2,
// the timer 3 baud-rate generator, the PLL clock divider, the UART and the
// interrupt controller.
//
// Code comes from board-owned flash memory. reset() takes a snapshot of it:
// the board writes its flash while the part sits in its loader, and the user
// program starts only through a reset.
//
// Time is counted in core clock cycles. run() never splits an instruction and
// always returns: an endless loop, idle or power-down just lets cycles pass.
//
// Where the part's behaviour is not documented, this model chooses:
// - the reserved opcode 0xA5 runs as a one-byte, one-cycle NOP (counted);
// - code above the 62 kB of flash (0xF800-0xFFFF) reads as erased, 0xFF,
//   which is MOV R7,A: a jump there runs up to 0xFFFF and wraps to 0x0000;
//   an erased part does the same from address 0, forever;
// - CFG842 resets to 0x00 as the datasheet gives it: XRAMEN is clear, so
//   MOVX reaches the external bus, where nothing answers on this board
//   (reads 0xFF, writes are lost) until the firmware sets XRAMEN;
// - DIV AB by zero sets OV and leaves A and B as they were;
// - IE0/IE1 set by software are taken like an edge and cleared on entry;
// - the counter inputs T0, T1, T2 and the timer gates are not modelled: a
//   counter never counts and a gate is always open (logged once);
// - the ADC is an ideal converter from settable input voltages against the
//   2.5 V reference; a conversion takes 1 + acquisition + 15 ADC clocks;
//   DMA mode, the CONVST pin and calibration are not modelled;
// - SPI is a master whose input is a settable byte (0xFF: MISO idle high);
//   the I2C master's bus has no device, so nothing acknowledges.
// Peripherals that keep time (ADC, time interval counter, watchdog, SPI) are
// event driven and cost nothing per instruction while the program does not
// look at them. See aduc842_chip.md for the figures taken.
// Instruction timing: see aduc842_timing.h.
class Aduc842Cpu {
public:
    static constexpr size_t kFlashSize = chip::kProgramFlashSize;
    static constexpr size_t kXramSize = chip::kXramSize;
    static constexpr double kPllHz = 16777216.0;  // 512 x 32.768 kHz

    // Called when a transmitted frame has completely left the UART, with the
    // bit rate the firmware's own clock settings gave it.
    using TransmitHandler = std::function<void(uint8_t byte, double bitRate)>;

    enum class PowerState { Running, Idle, PowerDown };

    // What the board around the chip gives it.
    static constexpr double kVref = chip::kVref;
    static constexpr double kSupply = 5.0;  // AVDD, volts
    static constexpr size_t kDataFlashSize = chip::kDataFlashSize;
    using NoteHandler = std::function<void(const char* what)>;
    using PortHandler = std::function<void(int port, uint8_t pins)>;
    struct TicTime {
        uint8_t hour, minute, second, hundredths;  // hundredths: 1/128 s steps
    };

    Aduc842Cpu(const uint8_t* flash, size_t flashSize);

    // Power-on / hardware reset: SFRs to their reset values, PC = 0, SP = 7,
    // core clock 2.097152 MHz. Internal RAM and XRAM keep their contents, as
    // they do across a reset of the real part. Re-reads the flash.
    void reset();
    // The same over other flash memory.
    void reset(const uint8_t* flash, size_t flashSize);
    // Clears internal RAM and XRAM too, like a first power-up would leave
    // them (the real contents are undefined; zero is this model's choice).
    void powerOn();

    // Executes until at least maxCycles core clock cycles have passed since
    // the call. Returns the cycles that did pass.
    uint64_t run(uint64_t maxCycles);
    // Runs for the given span of simulated time at the current core clock.
    uint64_t runFor(double seconds);

    uint64_t cycles() const { return cycles_; }
    uint64_t instructions() const { return instructions_; }
    // Simulated time since reset; stays right across core clock changes.
    double simulatedSeconds() const;
    double coreClockHz() const;
    PowerState powerState() const;
    // Number of times the reserved opcode 0xA5 was executed since reset.
    uint64_t reservedOpcodeCount() const { return reservedOpcodes_; }

    // UART
    void setTransmitHandler(TransmitHandler handler) { transmitHandler_ = std::move(handler); }
    const TransmitHandler& transmitHandler() const { return transmitHandler_; }
    // Within the transmit handler: how long ago the frame ended. The handler
    // runs after the instruction the frame ended in, or after a stall of the
    // core (a Flash/EE command) that two frames may have ended in.
    double transmitLateSeconds() const { return static_cast<double>(cycles_ - txEndedAt_) / coreClockHz(); }
    // Bit rate of the transmitter (and of the receiver, which may differ when
    // timer 2 clocks only one direction). 0 when the selected clock is stopped.
    // Mode 1 and 3 from timer 3, timer 2 or timer 1 as the 8052 and T3CON
    // select; mode 2 is f/32 (f/16 with SMOD); mode 0 is taken as f/12.
    double uartBitRate() const;
    double uartReceiveBitRate() const;
    // A frame has arrived on RXD. Dropped if the receiver is off (REN = 0) or
    // RI is still set (overrun: the 8051 keeps the old byte).
    void receiveByte(uint8_t byte);

    // ---- The pins and the analog side, as the panel and the CLI set them.
    // Channels 0-7; volts are clipped by the converter, not here.
    void setAdcInput(int channel, double volts);
    double adcInput(int channel) const { return adcInputs_[channel & 7]; }
    void setTemperature(double celsius) { temperature_ = celsius; }
    // The byte a SPI transfer shifts in.
    void setSpiInput(uint8_t byte) { spiInput_ = byte; }
    // Pins held low from outside (a switch to ground) on port 0-3; a pin
    // reads low when its latch or the outside pulls it down. P3.2/P3.3 are
    // INT0/INT1.
    void setPinsPulledLow(int port, uint8_t mask);
    uint8_t pinsPulledLow(int port) const { return pulledLow_[port & 3]; }
    uint8_t pins(int port) const {
        uint8_t latch = sfr_[0x10 * (port & 3)];  // P0, P1, P2, P3
        // P1 has no output drivers: a 1 leaves the pin to the ADC, a 0 makes
        // it a digital input that reads its voltage.
        if ((port & 3) == 1) latch |= p1High_;
        return static_cast<uint8_t>(latch & ~pulledLow_[port & 3]);
    }
    // The power supply monitor sees the supply below its trip point.
    void setSupplyLow(bool low);
    // Output voltage of DAC 0 or 1 (0 when powered down or cleared).
    double dacVolts(int dac) const;
    // Duty cycle 0..1 of PWM output 0 or 1; negative when the output is off.
    double pwmDuty(int channel) const;
    TicTime ticTime();
    // The 4 kB data Flash/EE: the board's memory, told after each change.
    // Without it the part has a memory of its own, erased.
    void setDataFlash(uint8_t* data, std::function<void()> written);
    const uint8_t* dataFlash() const { return dataFlash_; }
    // Told once per feature the program uses that the model does not have.
    void setNotModelledHandler(NoteHandler handler) { noteHandler_ = std::move(handler); }
    // Told after each write to a port latch, with the port's pin levels.
    void setPortHandler(PortHandler handler) { portHandler_ = std::move(handler); }
    uint64_t watchdogResets() const { return watchdogResets_; }

    // What a diagnosis of the program asks after a run, since the last
    // reset(); counted only where the instructions concerned run.
    struct Tally {
        uint64_t sbufWrites = 0;
        uint64_t jumpsToZero = 0;    // LJMP, LCALL, AJMP, RET(I), JMP @A+DPTR to address 0
        uint64_t externalReads = 0;  // MOVX reads while XRAMEN leaves the on-chip XRAM off
        uint64_t watchdogResets = 0;
    };
    const Tally& tally() const { return tally_; }
    // Where the program was at the end of each run() call and for how long
    // before it (simulated seconds since the previous sample): a coarse
    // histogram of the PC, a sample per board step, never per instruction.
    struct PcSample {
        uint16_t pc = 0;
        double at = 0.0;      // simulated seconds
        double weight = 0.0;  // seconds since the sample before
    };
    static constexpr size_t kPcSamples = 4096;
    // The samples, oldest first (at most kPcSamples).
    template <typename F>
    void forEachPcSample(F&& f) const {
        const size_t n = pcSampleCount_ < kPcSamples ? pcSampleCount_ : kPcSamples;
        for (size_t i = pcSampleCount_ - n; i < pcSampleCount_; ++i) f(pcSamples_[i % kPcSamples]);
    }

    // Access for tests and the board's diagnostics.
    uint8_t iram(uint8_t addr) const { return iram_[addr]; }
    void setIram(uint8_t addr, uint8_t value) { iram_[addr] = value; }
    // SFR reads and writes behave as the program's own MOV direct would.
    uint8_t sfr(uint8_t addr);
    void setSfr(uint8_t addr, uint8_t value);
    uint8_t xram(uint16_t addr) const { return xram_[addr % kXramSize]; }
    void setXram(uint16_t addr, uint8_t value) { xram_[addr % kXramSize] = value; }
    // The program memory as the core fetches it (the flash as read at the
    // last reset). A write lasts until the next reset re-reads the flash.
    uint8_t code(uint16_t addr) const { return code_[addr]; }
    void setCode(uint16_t addr, uint8_t value) {
        code_[addr] = value;
        if (addr < 3) code_[0x10000 + addr] = value;
    }
    // A byte of the data Flash/EE written from outside, as the board's memory keeps it.
    void setDataFlashByte(uint16_t addr, uint8_t value) {
        dataFlash_[addr % kDataFlashSize] = value;
        if (dataFlashWritten_) dataFlashWritten_();
    }
    uint16_t pc() const { return pc_; }
    void setPc(uint16_t pc) { pc_ = pc; }
    uint8_t acc() const { return sfr_[0x60]; }
    // PSW with the parity flag of the current accumulator.
    uint8_t psw() const;

private:
    friend struct Aduc842Exec;

    // SFR access with side effects (timer counts, UART, interrupt state).
    uint8_t readSfr(uint8_t addr);
    void writeSfr(uint8_t addr, uint8_t value);
    uint8_t& sfrCell(uint8_t addr) { return sfr_[addr - 0x80]; }
    uint8_t sfrCell(uint8_t addr) const { return sfr_[addr - 0x80]; }

    // Peripherals are brought up to date lazily: their state is exact at
    // syncedAt_, and nextEvent_ is the earliest cycle at which one of them
    // does something the program could notice without reading it.
    void syncTimers();
    void advanceTimer01(int timer, uint64_t counts);
    void advanceTimer0Mode3(uint64_t counts);
    // True when the timer overflowed.
    bool advanceTimer2(uint64_t counts);
    bool timerRuns(int timer) const;
    uint64_t cyclesToOverflow01(int timer) const;
    void scheduleEvents();
    void processEvents();
    void finishTransmit();
    void startTransmit(uint8_t byte);
    void beginFrame(uint8_t byte, uint64_t at);
    void reachStopBit();
    double timer1BitRate() const;
    double timer2BitRate() const;
    double bitRateFor(bool transmit) const;

    // Interrupts
    uint16_t pendingInterrupts() const;
    bool interruptReady() const;
    bool serviceInterrupt();
    // Leaves the handler's level; true when another interrupt is ready.
    bool returnFromInterrupt();

    // The stack lives in internal RAM, or with CFG842.EXSP in an 11-bit
    // space whose part above 0xFF is XRAM.
    void pushByte(uint8_t v) {
        uint8_t& sp = sfrCell(0x81);
        if (!(sfrCell(0xAF) & 0x80)) {
            iram_[++sp] = v;
            return;
        }
        uint8_t& sph = sfrCell(0xB7);
        const unsigned s = ((static_cast<unsigned>(sph) << 8 | sp) + 1) & 0x7FF;
        sp = static_cast<uint8_t>(s);
        sph = static_cast<uint8_t>(s >> 8);
        if (s < 0x100)
            iram_[s] = v;
        else
            xram_[s] = v;
    }
    uint8_t popByte() {
        uint8_t& sp = sfrCell(0x81);
        if (!(sfrCell(0xAF) & 0x80)) return iram_[sp--];
        uint8_t& sph = sfrCell(0xB7);
        const unsigned s = static_cast<unsigned>(sph) << 8 | sp;
        const uint8_t v = s < 0x100 ? iram_[s] : xram_[s];
        const unsigned n = (s - 1) & 0x7FF;
        sp = static_cast<uint8_t>(n);
        sph = static_cast<uint8_t>(n >> 8);
        return v;
    }

    void clockChanged();
    void selectDptr(uint8_t newDpcon);
    // Registers and peripherals to their reset state; time goes on.
    void resetRegisters();
    // The first core cycle at or after the given simulated time.
    uint64_t cycleAt(double seconds) const;
    void notModelled(unsigned feature, const char* what);
    void portWritten(uint8_t addr);
    void externalInterruptPins(uint8_t oldP3);

    // Time interval counter (aduc842_tic.cpp)
    void syncTic();
    void ticStep();
    void writeTimecon(uint8_t value);
    uint64_t nextTicEvent() const;

    // ADC (aduc842_adc.cpp)
    void syncAdc();
    void startConversion();
    void finishConversion();
    uint64_t conversionCycles() const;
    uint16_t convert(unsigned channel) const;
    void writeAdccon2(uint8_t value);

    // Data Flash/EE, watchdog, SPI (aduc842_chip.cpp)
    void flashCommand(uint8_t command);
    void writeWdcon(uint8_t value);
    double watchdogTimeout() const;
    void watchdogExpired();
    void syncSpi();
    void writeSpidat(uint8_t value);
    uint8_t readI2ccon() const;

    const uint8_t* flash_;
    size_t flashSize_;
    // Code view: the flash, 0xFF above it, plus three bytes that repeat the
    // start so an instruction at the top of the address space wraps.
    std::array<uint8_t, 0x10003> code_{};
    std::array<uint8_t, 256> iram_{};
    std::array<uint8_t, 128> sfr_{};
    std::array<uint8_t, kXramSize> xram_{};

    uint16_t pc_ = 0;
    uint64_t cycles_ = 0;
    uint64_t instructions_ = 0;
    uint64_t reservedOpcodes_ = 0;

    // Time bookkeeping across PLLCON changes.
    double secondsAtClockChange_ = 0.0;
    uint64_t cyclesAtClockChange_ = 0;

    uint64_t syncedAt_ = 0;
    uint64_t nextEvent_ = 0;
    bool breakRequested_ = false;
    // An interrupt is not taken right after RETI or a write to IE/IP.
    bool interruptHoldoff_ = false;
    // Interrupt levels in service: bit 0 low priority, bit 1 high priority.
    uint8_t inService_ = 0;

    // Inactive data pointer of the dual-DPTR pair (DPL, DPH, DPP).
    std::array<uint8_t, 3> shadowDptr_{};

    // UART transmitter: one frame in the shift register, from its start bit
    // to the end of its stop bit. TI is set as the stop bit begins; a byte
    // written during the stop bit waits for its end and goes out next.
    bool txBusy_ = false;
    uint8_t txByte_ = 0;
    uint64_t txStopAt_ = 0;  // TI is set here
    uint64_t txDoneAt_ = 0;
    uint64_t txEndedAt_ = 0;  // of the frame last handed over
    double txBitRate_ = 0.0;
    bool txStopReached_ = false;
    std::optional<uint8_t> txNext_;

    TransmitHandler transmitHandler_;
    NoteHandler noteHandler_;
    PortHandler portHandler_;
    uint32_t notesGiven_ = 0;

    // Pins and analog inputs
    std::array<uint8_t, 4> pulledLow_{};
    std::array<double, 8> adcInputs_{};
    uint8_t p1High_ = 0;  // P1 inputs above the digital threshold
    double temperature_ = 25.0;
    uint8_t spiInput_ = 0xFF;
    bool supplyLow_ = false;

    // Time interval counter: 128 Hz steps counted from ticOrigin_ seconds.
    double ticOrigin_ = 0.0;
    // The cycle of the next interval's end, while ticEventStale_ is false.
    uint64_t ticEventAt_ = 0;
    bool ticEventStale_ = true;
    uint64_t ticSteps_ = 0;
    uint8_t ticInterval_ = 0;

    // ADC: a conversion under way ends at adcDoneAt_; in continuous mode
    // the next starts there.
    bool adcBusy_ = false;
    uint64_t adcDoneAt_ = 0;
    uint8_t adcChannel_ = 0;

    // Watchdog: running since wdStart_ seconds; a WDWR write opens WDCON
    // for the next instruction only.
    double wdStart_ = 0.0;
    uint64_t wdOpenedAt_ = 0;
    bool wdOpen_ = false;
    bool wdInterrupt_ = false;
    uint64_t watchdogResets_ = 0;

    Tally tally_;
    std::array<PcSample, kPcSamples> pcSamples_{};
    size_t pcSampleCount_ = 0;
    double lastSampleAt_ = 0.0;

    // SPI transfer under way
    bool spiBusy_ = false;
    uint64_t spiDoneAt_ = 0;

    std::array<uint8_t, kDataFlashSize> ownDataFlash_;
    uint8_t* dataFlash_ = ownDataFlash_.data();
    std::function<void()> dataFlashWritten_;
};

// A UART tolerates this much relative difference between the sender's and
// the receiver's bit rate: the stop bit is sampled 9.5 bit times after the
// start edge, the start edge is found to 1/16 bit, so the sampling point may
// drift by (0.5 - 1/16) / 9.5 = 4.6 % before it leaves the stop bit.
inline constexpr double kBitRateTolerance = 0.045;

// True when a receiver at rate b reads frames sent at rate a correctly.
bool bitRatesCompatible(double a, double b);

// What a receiver sampling at receiverRate reads from one 8N1 frame sent at
// senderRate: it synchronises on the start edge and samples each data bit in
// the middle of its own bit times; past the sender's stop bit the line is
// idle (1).
uint8_t garble(uint8_t byte, double senderRate, double receiverRate);

}  // namespace korvel::sim
