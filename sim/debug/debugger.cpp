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

int Debugger::AddBreakpoint(uint16_t address, std::string where) {
    breakpoints_.push_back({nextNumber_, address, std::move(where), 0});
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

bool Debugger::BreakpointAt(uint16_t pc, int& number) {
    if (!breakAt_[pc]) return false;
    for (Breakpoint& b : breakpoints_) {
        if (b.address != pc) continue;
        ++b.hits;
        number = b.number;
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

// `done` learns what each step did to the depth of calls: a call or an
// interrupt's entry goes one deeper, a return one up.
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
        cpu_.run(1);
        const uint16_t pc = cpu_.pc();
        // run() takes an interrupt without running an instruction; idle and
        // power-down let cycles pass without either.
        const bool executed = cpu_.instructions() != before;
        const int depth = !executed ? (pc != from ? 1 : 0) : IsCall(op) ? 1 : (op == kRet || op == kReti) ? -1 : 0;
        // A step that ends on a breakpoint reports it, as a run would.
        const bool finished = done(depth);
        if (int number = 0; BreakpointAt(pc, number)) return {StopReason::Breakpoint, number, pc};
        if (finished) return {reason, 0, pc};
        if (maxCycles && cpu_.cycles() - start >= maxCycles) return {StopReason::Limit, 0, pc};
        if (ShouldPause(count)) return {StopReason::Paused, 0, pc};
    }
}

Stop Debugger::StepInstruction() {
    return RunUntil([](int) { return true; }, 0, StopReason::Stepped);
}

Stop Debugger::StepOver(uint64_t maxCycles) {
    if (!IsCall(cpu_.code(cpu_.pc()))) return StepInstruction();
    int depth = 0;
    return RunUntil([&depth](int change) { return (depth += change) <= 0; }, maxCycles, StopReason::Stepped);
}

Stop Debugger::Finish(uint64_t maxCycles) {
    int depth = 0;
    return RunUntil([&depth](int change) { return (depth += change) < 0; }, maxCycles, StopReason::Returned);
}

Stop Debugger::Continue(uint64_t maxCycles) {
    return RunUntil([](int) { return false; }, maxCycles, StopReason::Paused);
}

Stop Debugger::RunTo(uint16_t address, uint64_t maxCycles) {
    return RunUntil([this, address](int) { return cpu_.pc() == address; }, maxCycles, StopReason::Stepped);
}

Stop Debugger::StepLine(bool overCalls, uint64_t maxCycles) {
    const LineRecord* line = Line();
    if (!line) return overCalls ? StepOver(maxCycles) : StepInstruction();
    const LineRecord from = *line;
    int depth = 0;
    bool returned = false;
    const Stop stop = RunUntil(
        [&](int change) {
            depth += change;
            if (depth < 0) return returned = true;
            const uint16_t pc = cpu_.pc();
            if (!info_->IsLineStart(pc)) return false;
            const LineRecord* now = info_->LineAt(pc);
            if (!now) return false;
            // Inside a call: `next` runs it through, `step` stops at its first
            // statement, past the line of the function's opening.
            if (depth > 0 && overCalls) return false;
            if (const FunctionInfo* f = info_->FunctionAt(pc); depth > 0 && f && pc == f->start && f->end > pc)
                return false;
            return now->address != from.address || now->line != from.line || now->file != from.file;
        },
        maxCycles, StopReason::Stepped);
    if (stop.reason == StopReason::Stepped && returned) return {StopReason::Returned, 0, stop.pc};
    return stop;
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
