#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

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
// - the watchdog, ADC, I2C/SPI, time-interval counter and power supply
//   monitor are not modelled beyond their SFR cells (ADCI set by software
//   does interrupt); pins stay idle high, so counters never count and gates
//   are always open.
// Instruction timing: see Aduc842Timing.h.
class Aduc842Cpu {
public:
    static constexpr size_t kFlashSize = 0xF800;   // 62 kB of user program flash
    static constexpr size_t kXramSize = 0x800;     // 2 kB of on-chip XRAM
    static constexpr double kPllHz = 16777216.0;   // 512 x 32.768 kHz

    // Called when a transmitted frame has completely left the UART, with the
    // bit rate the firmware's own clock settings gave it.
    using TransmitHandler = std::function<void(uint8_t byte, double bitRate)>;

    enum class PowerState { Running, Idle, PowerDown };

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
    // Bit rate of the transmitter (and of the receiver, which may differ when
    // timer 2 clocks only one direction). 0 when the selected clock is stopped.
    // Mode 1 and 3 from timer 3, timer 2 or timer 1 as the 8052 and T3CON
    // select; mode 2 is f/64 (f/32 with SMOD); mode 0 is taken as f/12.
    double uartBitRate() const;
    double uartReceiveBitRate() const;
    // A frame has arrived on RXD. Dropped if the receiver is off (REN = 0) or
    // RI is still set (overrun: the 8051 keeps the old byte).
    void receiveByte(uint8_t byte);

    // Access for tests and the board's diagnostics.
    uint8_t iram(uint8_t addr) const { return iram_[addr]; }
    void setIram(uint8_t addr, uint8_t value) { iram_[addr] = value; }
    // SFR reads and writes behave as the program's own MOV direct would.
    uint8_t sfr(uint8_t addr);
    void setSfr(uint8_t addr, uint8_t value);
    uint8_t xram(uint16_t addr) const { return xram_[addr % kXramSize]; }
    void setXram(uint16_t addr, uint8_t value) { xram_[addr % kXramSize] = value; }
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
    void advanceTimer2(uint64_t counts);
    bool timerRuns(int timer) const;
    uint64_t cyclesToOverflow01(int timer) const;
    void scheduleEvents();
    void processEvents();
    void finishTransmit();
    void startTransmit(uint8_t byte);
    double timer1BitRate() const;
    double timer2BitRate() const;
    double bitRateFor(bool transmit) const;

    // Interrupts
    uint8_t pendingInterrupts() const;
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
        if (s < 0x100) iram_[s] = v; else xram_[s] = v;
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

    // UART transmitter
    bool txBusy_ = false;
    uint8_t txByte_ = 0;
    uint64_t txDoneAt_ = 0;
    double txBitRate_ = 0.0;

    TransmitHandler transmitHandler_;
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
