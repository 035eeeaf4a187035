// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/debugger.h"

#include <algorithm>

#include "sim/cpu/aduc842_sfr.h"
#include "sim/cpu/aduc842_sfr_table.h"

namespace korvel::sim::debug {
namespace {

constexpr uint8_t kRet = 0x22, kReti = 0x32, kLcall = 0x12;
constexpr bool IsCall(uint8_t op) { return op == kLcall || (op & 0x1F) == 0x11; }
// How often a run looks at the pause request, in instructions.
constexpr uint64_t kPauseCheckEvery = 4096;

// CFG842 and its EXSP bit: the stack in XRAM, with SPH above SP.
constexpr uint8_t kCfg842 = 0xAF, kExsp = 0x80, kSph = 0xB7;
// A backtrace deeper than this is taken for a broken stack.
constexpr size_t kMostFrames = 64;

constexpr const char* kRegisterNames[] = {"A",  "B",  "PSW", "SP", "DPTR", "PC", "R0",
                                          "R1", "R2", "R3",  "R4", "R5",   "R6", "R7"};

}  // namespace

// The processor's UART goes to the debugger's output for the length of a call.
class Debugger::UartCapture {
public:
    explicit UartCapture(Debugger& debugger) : cpu_(debugger.cpu_), saved_(cpu_.transmitHandler()) {
        if (!debugger.uartOutput_) return;
        cpu_.setTransmitHandler([&output = debugger.uartOutput_](uint8_t byte, double) { output(byte); });
    }
    ~UartCapture() { cpu_.setTransmitHandler(std::move(saved_)); }
    UartCapture(const UartCapture&) = delete;
    UartCapture& operator=(const UartCapture&) = delete;

private:
    Aduc842Cpu& cpu_;
    Aduc842Cpu::TransmitHandler saved_;
};

Debugger::Debugger(Aduc842Cpu& cpu, std::optional<DebugInfo> info) : cpu_(cpu), info_(std::move(info)) {}

Debugger::~Debugger() = default;

int Debugger::AddBreakpoint(uint16_t address, std::string where, bool temporary) {
    breakpoints_.push_back({nextNumber_, address, std::move(where), 0, temporary});
    breakAt_[address] = true;
    return nextNumber_++;
}

bool Debugger::DeleteBreakpoint(int number) {
    const auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                 [number](const Breakpoint& b) { return b.number == number; });
    if (it == breakpoints_.end()) return false;
    const uint16_t address = it->address;
    breakpoints_.erase(it);
    breakAt_[address] = std::any_of(breakpoints_.begin(), breakpoints_.end(),
                                    [address](const Breakpoint& b) { return b.address == address; });
    return true;
}

bool Debugger::BreakpointAt(uint16_t pc, int& number, bool& temporary) {
    if (!breakAt_[pc]) return false;
    for (Breakpoint& b : breakpoints_) {
        if (b.address != pc) continue;
        ++b.hits;
        number = b.number;
        temporary = b.temporary;
        if (temporary) DeleteBreakpoint(number);
        return true;
    }
    return false;
}

void Debugger::Reset() { cpu_.reset(); }

bool Debugger::ShouldPause(uint64_t& count) {
    if (++count % kPauseCheckEvery) return false;
    if (pauseRequested_.exchange(false)) return true;
    return pauseCheck_ && pauseCheck_();
}

unsigned Debugger::StackPointer() {
    const unsigned sp = cpu_.sfr(sfr::SP);
    return cpu_.sfr(kCfg842) & kExsp ? (unsigned(cpu_.sfr(kSph)) << 8 | sp) & 0x7FF : sp;
}

uint8_t Debugger::StackByte(unsigned address) const {
    return address < 0x100 ? cpu_.iram(uint8_t(address)) : cpu_.xram(uint16_t(address));
}

template <typename Done>
Stop Debugger::RunUntil(Done done, uint64_t maxCycles, StopReason reason) {
    UartCapture capture(*this);
    pauseRequested_ = false;
    const uint64_t start = cpu_.cycles();
    uint64_t count = 0;
    for (;;) {
        const uint16_t from = cpu_.pc();
        const uint8_t op = cpu_.code(from);
        const uint64_t before = cpu_.instructions();
        Turn turn;
        turn.spBefore = StackPointer();
        cpu_.run(1);
        const uint16_t pc = cpu_.pc();
        // run() takes an interrupt without running an instruction; idle and
        // power-down let cycles pass without either.
        const bool executed = cpu_.instructions() != before;
        turn.interrupt = !executed && pc != from;
        turn.call = turn.interrupt || (executed && IsCall(op));
        turn.ret = executed && (op == kRet || op == kReti);
        // A step that ends on a breakpoint reports it, as a run would.
        const bool finished = done(turn);
        int number = 0;
        bool temporary = false;
        if (BreakpointAt(pc, number, temporary)) {
            Stop stop{StopReason::Breakpoint, number, pc};
            stop.temporary = temporary;
            return stop;
        }
        if (finished) return {reason, 0, pc};
        if (maxCycles && cpu_.cycles() - start >= maxCycles) return {StopReason::Limit, 0, pc};
        if (ShouldPause(count)) return {StopReason::Paused, 0, pc};
    }
}

Stop Debugger::StepInstruction() {
    return RunUntil([](const Turn&) { return true; }, 0, StopReason::Stepped);
}

Stop Debugger::StepOver(uint64_t maxCycles) {
    if (!IsCall(cpu_.code(cpu_.pc()))) return StepInstruction();
    const unsigned sp = StackPointer();
    // The call has returned once its return address is off the stack.
    return RunUntil([this, sp](const Turn&) { return StackPointer() <= sp; }, maxCycles, StopReason::Stepped);
}

Stop Debugger::Continue(uint64_t maxCycles) {
    return RunUntil([](const Turn&) { return false; }, maxCycles, StopReason::Paused);
}

Stop Debugger::RunTo(uint16_t address, uint64_t maxCycles) {
    return RunUntil([this, address](const Turn&) { return cpu_.pc() == address; }, maxCycles, StopReason::Stepped);
}

// ---- Frames

std::vector<uint16_t> Debugger::CallTargets(uint16_t back) const {
    // The bytes before a return address, read as an LCALL and as an ACALL.
    std::vector<uint16_t> targets;
    if (back >= 3 && cpu_.code(uint16_t(back - 3)) == kLcall)
        targets.push_back(uint16_t(cpu_.code(uint16_t(back - 2)) << 8 | cpu_.code(uint16_t(back - 1))));
    if (const uint8_t op = back >= 2 ? cpu_.code(uint16_t(back - 2)) : 0; (op & 0x1F) == 0x11)
        targets.push_back(uint16_t((back & 0xF800) | (op >> 5) << 8 | cpu_.code(uint16_t(back - 1))));
    return targets;
}

bool Debugger::CallsInto(uint16_t target, const Frame& inner) const {
    // Of a function the debug information does not know, neither the start
    // nor the range is known, and the library calls some of its own through
    // a pointer (LCALL __sdcc_call_dptr, which jumps on): any call will do.
    return !inner.function || target == inner.function->start;
}

std::vector<Frame> Debugger::Backtrace() {
    std::vector<Frame> frames{{cpu_.pc(), StackPointer(), Function(), Line()}};
    unsigned top = frames[0].sp;
    while (frames.size() < kMostFrames) {
        const Frame inner = frames.back();
        // Nothing calls main: the start-up code jumps to it.
        if (inner.function && inner.function->name == "main") break;
        bool found = false;
        // A return address's high byte is the later pushed; a register
        // bank's bytes (0x00-0x07) are never the stack.
        for (unsigned at = top; at >= 9 && !found; --at) {
            const uint16_t back = uint16_t(StackByte(at) << 8 | StackByte(at - 1));
            for (const uint16_t target : CallTargets(back)) found = found || CallsInto(target, inner);
            if (!found) continue;
            // The call's line: the return address may be the next line's start.
            frames.push_back({back, at - 2, info_ ? info_->FunctionAt(back) : nullptr,
                              info_ ? info_->LineAt(uint16_t(back - 1)) : nullptr});
            top = at - 2;
        }
        if (!found) break;
    }
    return frames;
}

std::optional<Frame> Debugger::CallerWithLines() {
    const std::vector<Frame> frames = Backtrace();
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].line) return frames[i];
    return std::nullopt;
}

// ---- Steps by source line

// What a line step is after and where it has got to.
struct Debugger::Walk {
    enum class Goal { Next, Step, Until, UntilAddress, Finish } goal = Goal::Next;
    enum class Phase {
        InLine,    // in `from`'s frame: another line's start ends it
        Entering,  // stepped into a function: a line past its header ends it
        ToFrame,   // until the frame `target` is back
    } phase = Phase::InLine;
    LineRecord from;
    int header = 0;
    Frame target;
    uint16_t address = 0;            // UntilAddress
    std::optional<unsigned> callSp;  // a call of this frame under way, by the stack pointer before it
    bool newFrame = false;
    const FunctionInfo* returnedFrom = nullptr;

    static Walk Of(Goal goal, uint16_t address = 0) {
        Walk walk;
        walk.goal = goal;
        walk.address = address;
        return walk;
    }
};

Stop Debugger::StepLine(bool overCalls, uint64_t maxCycles) {
    return StepSource(Walk::Of(overCalls ? Walk::Goal::Next : Walk::Goal::Step), maxCycles);
}

Stop Debugger::Until(uint64_t maxCycles) { return StepSource(Walk::Of(Walk::Goal::Until), maxCycles); }

Stop Debugger::UntilAddress(uint16_t address, uint64_t maxCycles) {
    return StepSource(Walk::Of(Walk::Goal::UntilAddress, address), maxCycles);
}

Stop Debugger::Finish(uint64_t maxCycles) { return StepSource(Walk::Of(Walk::Goal::Finish), maxCycles); }

Stop Debugger::StepSource(Walk walk, uint64_t maxCycles) {
    using Goal = Walk::Goal;
    using Phase = Walk::Phase;
    const bool lines = info_ && !info_->Lines().empty();
    const LineRecord* line = Line();
    if (line) walk.from = *line;
    if (walk.goal == Goal::Finish) {
        // To the caller; from code without lines, past the callers that have none.
        const std::vector<Frame> frames = Backtrace();
        size_t k = 1;
        if (!line)
            while (k < frames.size() && !frames[k].line) ++k;
        if (k >= frames.size()) k = 1;
        if (k < frames.size()) {
            walk.phase = Phase::ToFrame;
            walk.target = frames[k];
        }
        // Else no caller is on the stack (an interrupt's handler): until a return.
        walk.returnedFrom = frames[k - 1].function;
    } else if (walk.goal != Goal::UntilAddress && !line) {
        const auto caller = lines ? CallerWithLines() : std::nullopt;
        if (!caller) return walk.goal == Goal::Step ? StepInstruction() : StepOver(maxCycles);
        walk.phase = Phase::ToFrame;
        walk.target = *caller;
    }
    // Back in the middle of a caller's line, or right after it: the step
    // goes on to the line's end, as a step out of a function does.
    const auto backInLine = [&] {
        walk.newFrame = true;
        walk.phase = Phase::InLine;
        if (const LineRecord* now = Line()) walk.from = *now;
        return info_->IsLineStart(cpu_.pc());
    };
    const Stop stop = RunUntil(
        [&](const Turn& turn) {
            const uint16_t pc = cpu_.pc();
            const unsigned sp = StackPointer();
            if (walk.phase == Phase::ToFrame) {
                if (pc != walk.target.pc || sp != walk.target.sp) return false;
                if (walk.goal == Goal::Finish) return true;
                return backInLine();
            }
            // The RET (or RETI) that ends a call belongs to the callee.
            bool returnedHere = false;
            if (walk.callSp) {
                if (sp > *walk.callSp) return false;
                walk.callSp.reset();
                returnedHere = true;
            }
            if (turn.call) {
                const FunctionInfo* callee = turn.interrupt ? nullptr : Function();
                if (walk.goal == Goal::Step && callee && pc == callee->start && Line()) {
                    walk.phase = Phase::Entering;
                    walk.newFrame = true;
                    walk.from = *Line();
                    // A function without a prologue starts with its first statement.
                    if (info_->FirstStatement(*callee) == pc) return true;
                    walk.header = walk.from.line;
                    return false;
                }
                walk.callSp = turn.spBefore;
                return false;
            }
            if (turn.ret && !returnedHere) {
                // The frame is left.
                if (walk.goal == Goal::Finish || walk.goal == Goal::UntilAddress) {
                    walk.newFrame = true;
                    return true;
                }
                if (Line()) return backInLine();
                const auto caller = CallerWithLines();
                if (!caller) return true;
                walk.phase = Phase::ToFrame;
                walk.target = *caller;
                return false;
            }
            if (walk.goal == Goal::UntilAddress) return pc == walk.address;
            if (walk.goal == Goal::Finish || !info_->IsLineStart(pc)) return false;
            const LineRecord* now = Line();
            if (!now) return false;
            if (walk.phase == Phase::Entering) return now->line != walk.header || now->file != walk.from.file;
            const bool other = now->line != walk.from.line || now->file != walk.from.file;
            return other && (walk.goal != Goal::Until || pc > walk.from.address);
        },
        maxCycles, walk.goal == Goal::Finish ? StopReason::Returned : StopReason::Stepped);
    Stop result = stop;
    result.newFrame = walk.newFrame;
    if (walk.goal == Goal::Finish && stop.reason == StopReason::Returned) result.returnedFrom = walk.returnedFrom;
    return result;
}

std::optional<Debugger::Register> Debugger::RegisterNamed(std::string_view name) {
    if (!name.empty() && name[0] == '$') name.remove_prefix(1);
    for (size_t i = 0; i < std::size(kRegisterNames); ++i) {
        const std::string_view r = kRegisterNames[i];
        if (r.size() == name.size() && std::equal(r.begin(), r.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
            }))
            return static_cast<Register>(i);
    }
    return std::nullopt;
}

const char* Debugger::RegisterName(Register r) { return kRegisterNames[static_cast<int>(r)]; }

unsigned Debugger::Read(Register r) {
    switch (r) {
        case Register::A: return cpu_.acc();
        case Register::B: return cpu_.sfr(sfr::B);
        case Register::PSW: return cpu_.psw();
        case Register::SP: return cpu_.sfr(sfr::SP);
        case Register::DPTR: return unsigned(cpu_.sfr(sfr::DPH)) << 8 | cpu_.sfr(sfr::DPL);
        case Register::PC: return cpu_.pc();
        default: break;
    }
    const int n = static_cast<int>(r) - static_cast<int>(Register::R0);
    return cpu_.iram(static_cast<uint8_t>((cpu_.psw() & sfr::RS) + n));
}

void Debugger::Write(Register r, unsigned value) {
    const auto byte = static_cast<uint8_t>(value);
    switch (r) {
        case Register::A: cpu_.setSfr(sfr::ACC, byte); return;
        case Register::B: cpu_.setSfr(sfr::B, byte); return;
        case Register::PSW: cpu_.setSfr(sfr::PSW, byte); return;
        case Register::SP: cpu_.setSfr(sfr::SP, byte); return;
        case Register::DPTR:
            cpu_.setSfr(sfr::DPL, byte);
            cpu_.setSfr(sfr::DPH, static_cast<uint8_t>(value >> 8));
            return;
        case Register::PC: cpu_.setPc(static_cast<uint16_t>(value)); return;
        default: break;
    }
    const int n = static_cast<int>(r) - static_cast<int>(Register::R0);
    cpu_.setIram(static_cast<uint8_t>((cpu_.psw() & sfr::RS) + n), byte);
}

uint8_t Debugger::Read(Memory memory, uint32_t address) {
    switch (memory) {
        case Memory::Iram: return cpu_.iram(static_cast<uint8_t>(address));
        case Memory::Xram: return cpu_.xram(static_cast<uint16_t>(address));
        case Memory::Code: return cpu_.code(static_cast<uint16_t>(address));
        case Memory::DataFlash: return cpu_.dataFlash()[address % Aduc842Cpu::kDataFlashSize];
        case Memory::Sfr: return cpu_.sfr(static_cast<uint8_t>(address | 0x80));
    }
    return 0;
}

void Debugger::Write(Memory memory, uint32_t address, uint8_t value) {
    switch (memory) {
        case Memory::Iram: cpu_.setIram(static_cast<uint8_t>(address), value); return;
        case Memory::Xram: cpu_.setXram(static_cast<uint16_t>(address), value); return;
        case Memory::Code: cpu_.setCode(static_cast<uint16_t>(address), value); return;
        case Memory::DataFlash: cpu_.setDataFlashByte(static_cast<uint16_t>(address), value); return;
        case Memory::Sfr: cpu_.setSfr(static_cast<uint8_t>(address | 0x80), value); return;
    }
}

std::optional<uint8_t> Debugger::SfrNamed(std::string_view name) {
    if (const sfr::SfrRow* row = sfr::Find(name)) return row->address;
    return std::nullopt;
}

const FunctionInfo* Debugger::Function() const { return info_ ? info_->FunctionAt(cpu_.pc()) : nullptr; }

const LineRecord* Debugger::Line() const { return info_ ? info_->LineAt(cpu_.pc()) : nullptr; }

}  // namespace korvel::sim::debug
