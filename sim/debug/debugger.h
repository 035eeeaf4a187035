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
    bool temporary = false;  // the breakpoint was a temporary one: it is gone now
    // A line step ended in another frame than it began in: a function it
    // stepped into or the caller it returned to.
    bool newFrame = false;
    // Finish: the function whose return ended it, when known.
    const FunctionInfo* returnedFrom = nullptr;
};

struct Breakpoint {
    int number = 0;
    uint16_t address = 0;
    std::string where;  // "main.c:12" or "0x0100", as it was asked for
    uint64_t hits = 0;
    bool temporary = false;  // deleted when it stops the program
};

// A function under way, from the return addresses on the stack.
struct Frame {
    uint16_t pc = 0;  // the innermost frame's PC; a caller's return address
    unsigned sp = 0;  // the stack pointer once the frame it called has returned
    const FunctionInfo* function = nullptr;
    const LineRecord* line = nullptr;  // a caller's: the line of its call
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
    int AddBreakpoint(uint16_t address, std::string where, bool temporary = false);
    bool DeleteBreakpoint(int number);
    const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }

    // ---- Execution. Each call ends at a stop; `maxCycles` bounds it
    // (0: no bound), for a caller that wants its thread back.
    // The part's reset: registers to their reset values, PC to 0.
    void Reset();
    Stop StepInstruction();
    // One instruction; a call runs until it returns.
    Stop StepOver(uint64_t maxCycles = 0);
    // Until another source line of this function starts. A call made from
    // here runs until it returns to this frame (by the stack pointer, so an
    // interrupt or a callee's tricks with the stack do not end it early);
    // without `overCalls` a call into a function with lines stops at its
    // first statement. Leaving the function goes on to the caller's next
    // line. From code without lines (the library's), back to the nearest
    // caller with lines; when none has any, one instruction (over a call).
    Stop StepLine(bool overCalls, uint64_t maxCycles = 0);
    // As StepLine over calls, but a jump back to an earlier line (a loop)
    // does not end it.
    Stop Until(uint64_t maxCycles = 0);
    // Until `address` is reached in this frame, or the frame returns.
    Stop UntilAddress(uint16_t address, uint64_t maxCycles = 0);
    // Until the current function returns to its caller; from code without
    // lines, to the nearest caller with lines.
    Stop Finish(uint64_t maxCycles = 0);
    // Until a breakpoint, Pause() or the budget.
    Stop Continue(uint64_t maxCycles = 0);
    Stop RunTo(uint16_t address, uint64_t maxCycles = 0);

    // The frames under way, innermost first. A stack word is a caller's
    // frame only when it points just after an LCALL or ACALL into the
    // function being left, so pushed registers and an interrupt's return
    // address are passed over.
    std::vector<Frame> Backtrace();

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

    // What one turn of a run did, for the conditions a run ends on.
    struct Turn {
        unsigned spBefore = 0;
        bool call = false;       // an LCALL, ACALL or an interrupt's entry
        bool interrupt = false;  // an interrupt's entry
        bool ret = false;        // a RET or RETI
    };

private:
    class UartCapture;
    struct Walk;
    bool ShouldPause(uint64_t& count);
    bool BreakpointAt(uint16_t pc, int& number, bool& temporary);
    // Runs until `done(turn)` says so or a breakpoint; the first instruction
    // runs even on a breakpoint.
    template <typename Done>
    Stop RunUntil(Done done, uint64_t maxCycles, StopReason reason);
    Stop StepSource(Walk walk, uint64_t maxCycles);
    // The stack pointer, 11 bits wide with CFG842's extended stack.
    unsigned StackPointer();
    uint8_t StackByte(unsigned address) const;
    // The innermost caller frame with source lines, past the frames that have none.
    std::optional<Frame> CallerWithLines();
    // The functions a call that returns to `back` went to: the bytes before
    // it read as an LCALL and as an ACALL.
    std::vector<uint16_t> CallTargets(uint16_t back) const;
    bool CallsInto(uint16_t target, const Frame& inner) const;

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
