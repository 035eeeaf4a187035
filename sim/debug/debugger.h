// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A debugger for the processor model: breakpoints, stepping by instruction
// and by source line, running, pausing, and access to every register and
// memory the program has. It drives the model directly, with no pacing in
// real time: the board's clock does not follow while the debugger has it.
// No user interface: the console (korvel-cli debug) and a window's panel
// put their own in front of it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/cpu/aduc842_cpu.h"
#include "sim/debug/debug_info.h"
#include "sim/debug/disassembler.h"

namespace korvel::sim::debug {

enum class StopReason {
    Stepped,     // a step or a run to an address ended where it should
    Breakpoint,  // at a breakpoint
    Returned,    // finish, or a line step that left the function
    Paused,      // Pause() or the pause check asked for it
    Limit,       // the cycle budget of the call ran out
};

struct Stop {
    StopReason reason = StopReason::Stepped;
    int breakpoint = 0;  // its number, for StopReason::Breakpoint
    uint16_t pc = 0;
};

struct Breakpoint {
    int number = 0;
    uint16_t address = 0;
    std::string where;  // "main.c:12" or "0x0100", as it was asked for
    uint64_t hits = 0;
};

// The memories a debugger reads and writes.
enum class Memory { Iram, Xram, Code, DataFlash, Sfr };

class Debugger : public CodeReader {
public:
    explicit Debugger(Aduc842Cpu& cpu, std::optional<DebugInfo> info = std::nullopt);
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Where the UART's bytes go while the debugger runs the program; the
    // handler the processor had is given them back afterwards.
    void SetUartOutput(std::function<void(uint8_t)> output) { uartOutput_ = std::move(output); }
    // Asked every few thousand instructions while running: true pauses.
    void SetPauseCheck(std::function<bool()> check) { pauseCheck_ = std::move(check); }
    // From any thread: the running call stops soon with StopReason::Paused.
    void Pause() { pauseRequested_ = true; }

    const std::optional<DebugInfo>& Info() const { return info_; }

    // ---- Breakpoints
    // Its number; numbers are never given twice.
    int AddBreakpoint(uint16_t address, std::string where);
    bool DeleteBreakpoint(int number);
    const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }

    // ---- Execution. Each call ends at a stop; `maxCycles` bounds it
    // (0: no bound), for a caller that wants its thread back.
    // The part's reset: registers to their reset values, PC to 0.
    void Reset();
    Stop StepInstruction();
    // One instruction; a call runs until it returns.
    Stop StepOver(uint64_t maxCycles = 0);
    // Until another source line starts; `overCalls` runs calls through.
    // Without line information, one instruction (or one over a call).
    Stop StepLine(bool overCalls, uint64_t maxCycles = 0);
    // Until the current function returns to its caller.
    Stop Finish(uint64_t maxCycles = 0);
    // Until a breakpoint, Pause() or the budget.
    Stop Continue(uint64_t maxCycles = 0);
    Stop RunTo(uint16_t address, uint64_t maxCycles = 0);

    // ---- Registers. R0-R7 are those of the bank PSW selects.
    enum class Register { A, B, PSW, SP, DPTR, PC, R0, R1, R2, R3, R4, R5, R6, R7 };
    static std::optional<Register> RegisterNamed(std::string_view name);
    static const char* RegisterName(Register r);
    unsigned Read(Register r);
    void Write(Register r, unsigned value);

    // ---- Memory. SFR addresses are 0x80-0xFF; a read or write acts as the
    // program's own MOV direct would. Code writes last until the next reset.
    uint8_t Read(Memory memory, uint32_t address);
    void Write(Memory memory, uint32_t address, uint8_t value);
    // An SFR by its datasheet name, any case; none for an unknown name.
    static std::optional<uint8_t> SfrNamed(std::string_view name);

    uint64_t Cycles() const { return cpu_.cycles(); }
    double Seconds() const { return cpu_.simulatedSeconds(); }
    uint16_t Pc() const { return cpu_.pc(); }
    uint8_t CodeByte(uint16_t address) const override { return cpu_.code(address); }
    Instruction Current() const { return DisassembleAt(*this, cpu_.pc()); }

    // Where the program is, as far as the debug information tells.
    const FunctionInfo* Function() const;
    const LineRecord* Line() const;

private:
    class UartCapture;
    bool ShouldPause(uint64_t& count);
    bool BreakpointAt(uint16_t pc, int& number);
    // Runs until `done` says so or a breakpoint; the first instruction
    // runs even on a breakpoint.
    template <typename Done>
    Stop RunUntil(Done done, uint64_t maxCycles, StopReason reason);

    Aduc842Cpu& cpu_;
    std::optional<DebugInfo> info_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<bool> breakAt_ = std::vector<bool>(0x10000);
    int nextNumber_ = 1;
    std::function<void(uint8_t)> uartOutput_;
    std::function<bool()> pauseCheck_;
    std::atomic<bool> pauseRequested_{false};
};

}  // namespace korvel::sim::debug
