// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/debug_panel_model.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "app/logic/ui.h"
#include "sim/cpu/aduc842_cpu.h"
#include "sim/debug/debugger.h"
#include "sim/debug/variables.h"
#include "text/cp1251.h"
#include "text/format.h"
#include "text/utf8.h"

namespace korvel::app {
namespace {

using sim::Aduc842Cpu;
using sim::debug::Debugger;
using sim::debug::StopReason;

// Lends the panel a processor held from the board, and turns its state into one snapshot.
// Commands, ticks, edits and breakpoints reach the debugger through WithDebugger, which works only
// while the hold is kept. Rebuild then makes a whole new view and swaps it in, so nothing patches
// the displayed lines in place. Run only raises a flag: the program advances in Tick, and until it
// stops Rebuild keeps the old contents and changes just the status. Suspend gives the hold up and
// Resume takes it again.
constexpr int kRowBytes = 16;
constexpr int kRows = 16;
// Disassembly shown around the program counter.
constexpr int kInstructionsBefore = 6, kInstructionsAfter = 26;
// The most of board time one tick runs, however late it comes: a window that
// was stuck does not make the program race to catch up.
constexpr double kLongestTick = 0.1;
// A step that takes longer than this (a call that waits for the UART, say)
// stops there rather than freeze the window.
constexpr double kLongestStep = 5.0;
constexpr char kDisassembly[] = "Дизассемблер";
constexpr char kBreakpointFormat[] = "Точка останова %d";

// Sizes in bytes, counted from offset 0. The SFR space is 0x80 long here; its real addresses start
// at 0x80, which Rebuild adds only when it prints a row.
uint32_t MemorySize(DebugMemory memory) {
    switch (memory) {
        case DebugMemory::Iram: return 0x100;
        case DebugMemory::Xram: return Aduc842Cpu::kXramSize;
        case DebugMemory::Code: return Aduc842Cpu::kFlashSize;
        case DebugMemory::Sfr: return 0x80;
    }
    return 0;
}

// Matched name by name, so the panel's list order and the engine's enum can change independently.
sim::debug::Memory EngineMemory(DebugMemory memory) {
    switch (memory) {
        case DebugMemory::Iram: return sim::debug::Memory::Iram;
        case DebugMemory::Xram: return sim::debug::Memory::Xram;
        case DebugMemory::Code: return sim::debug::Memory::Code;
        case DebugMemory::Sfr: return sim::debug::Memory::Sfr;
    }
    return sim::debug::Memory::Iram;
}

// A source file's lines as UTF-8, tabs made spaces; a file in Windows-1251 is
// converted, as students' editors on Windows still write them.
std::vector<std::string> ReadSource(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on disk; carriage returns are dropped by the line
    // splitter below.
    std::ifstream in(path, std::ios::binary);
    // An empty result stands for an unreadable file, and Rebuild then falls back to the
    // disassembly.
    if (!in) return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    bool utf8 = true;
    // One invalid sequence is enough to end the check. The step is at least one byte, so the loop
    // advances even if the decoder reports a length of 0.
    for (std::string_view rest = text; !rest.empty() && utf8;) {
        const text::Utf8Char c = text::DecodeUtf8(rest);
        utf8 = c.valid;
        rest.remove_prefix(std::max<size_t>(1, c.length));
    }
    if (!utf8) text = text::Cp1251ToUtf8(text);
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (c == '\t') {
            // Pads to the next multiple of 4: a line of 2 bytes gets 2 spaces, a line of 4 gets 4.
            line.append(4 - line.size() % 4, ' ');
        } else if (c != '\r') {
            line += c;
        }
    }
    // Keeps a last line that has no newline; a file that ends in one gets no extra empty line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

// What has to outlive a single Rebuild but is not for the bindings to see.
struct DebugPanelModel::State {
    // The processor the debugger was made over, not owned. WithDebugger sets it before it runs an
    // action, so actions may read the clock rate through it.
    Aduc842Cpu* cpu = nullptr;
    std::unique_ptr<Debugger> debugger;
    sim::debug::Inspector inspector;
    // Sources by the name the debug information gives; empty when unreadable.
    std::map<std::string, std::vector<std::string>> sources;
    // The file the view shows, or empty for the disassembly, whose lines'
    // addresses are kept.
    std::string file;
    // Parallel to the view's lines while the disassembly is shown. It keeps its old contents while
    // a source file is shown.
    std::vector<uint16_t> addresses;
    // The bare reason, without the place. Rebuild appends the place to a copy each time, so
    // repeated rebuilds do not pile it up.
    std::string status;
    // Tells a hold given up for a loader operation from one that could not be had.
    bool suspended = false;
    // A reset that waits until the processor can be stepped; WithDebugger carries it out before
    // the next action.
    bool restartPending = false;
};

std::optional<DebugCommand> DebugPanelModel::CommandForKey(int key, bool shift) {
    switch (key) {
        case kKeyF5: return shift ? std::nullopt : std::optional(DebugCommand::Run);
        case kKeyF10: return shift ? std::nullopt : std::optional(DebugCommand::StepOver);
        case kKeyF11: return shift ? DebugCommand::StepOut : DebugCommand::StepInto;
        default: return std::nullopt;
    }
}

const std::vector<std::string>& DebugPanelModel::MemoryNames() {
    static const std::vector<std::string> names = {"Внутреннее ОЗУ", "XRAM", "Память программ", "SFR"};
    return names;
}

// Attaches without a restart, so the panel opens on the program where it stands.
DebugPanelModel::DebugPanelModel(std::shared_ptr<sim::SimControls> board, std::optional<std::filesystem::path> program)
    : board_(std::move(board)), program_(std::move(program)), state_(std::make_unique<State>()) {
    Take(false);
}

// Defined here because State is only declared in the header, and deleting it needs the full type.
DebugPanelModel::~DebugPanelModel() = default;

// False means the action did not run, either for want of a hold or because the board refused the
// step; callers must not count on what the action would have set.
template <typename Action>
bool DebugPanelModel::WithDebugger(Action action) {
    if (!hold_) return false;
    return hold_->Step([&](Aduc842Cpu& cpu) {
        // The board keeps one processor model for its life: the debugger is
        // made over it once per program.
        if (!state_->debugger || state_->cpu != &cpu) {
            state_->cpu = &cpu;
            // Stays empty when no program is known; the debugger is made all the same, and
            // stepping and display then go by instructions.
            std::optional<sim::debug::DebugInfo> info;
            if (program_) info = sim::debug::DebugInfo::Beside(*program_);
            state_->debugger = std::make_unique<Debugger>(cpu, std::move(info));
        }
        // Asked for while the chip was still busy (the loader's last reset).
        if (std::exchange(state_->restartPending, false)) state_->debugger->Reset();
        action(*state_->debugger);
    });
}

// Keeps a hold it already has. When none can be had it returns before touching the restart flag.
void DebugPanelModel::Take(bool restart) {
    state_->suspended = false;
    if (!hold_) hold_ = board_->HoldProcessor();
    view_.running = false;
    if (!hold_) {
        Stopped("Процессор стенда занят другим отладчиком.");
        return;
    }
    // Must be set before Stopped: the Rebuild in there goes through WithDebugger, which does the
    // reset at once if the processor is ready. If not, a later Tick gets to it.
    state_->restartPending = restart;
    Stopped("Остановлено");
}

// The debugger itself is kept, so breakpoints outlast an operation that wrote no new program.
void DebugPanelModel::Suspend() {
    hold_.reset();
    state_->suspended = true;
    view_.running = false;
    Rebuild();
}

void DebugPanelModel::Resume(std::optional<std::filesystem::path> program) {
    if (program) {
        // Another program: another debug information and other breakpoints.
        program_ = std::move(program);
        // The next WithDebugger makes a new debugger with the new program's debug information.
        // Cached sources go too, since another program may use the same file names.
        state_->debugger.reset();
        state_->sources.clear();
        state_->inspector = {};
    }
    Take(true);
}

// Callers that end a run clear view_.running first; otherwise Rebuild would keep the old contents.
void DebugPanelModel::Stopped(const std::string& status) {
    state_->status = status;
    Rebuild();
}

void DebugPanelModel::Execute(DebugCommand command) {
    if (command == DebugCommand::Pause) {
        if (view_.running) {
            view_.running = false;
            Stopped("Пауза");
        }
        return;
    }
    // While the program runs, anything but Pause is ignored.
    if (view_.running || !hold_) return;
    if (command == DebugCommand::Run) {
        view_.running = true;
        state_->status = "Выполняется...";
        Rebuild();
        return;
    }
    std::optional<sim::debug::Stop> stop;
    const bool ran = WithDebugger([&](Debugger& d) {
        // The time limit as a count of core clocks: at 2 MHz, 5 s is 10,000,000.
        const auto budget = static_cast<uint64_t>(kLongestStep * state_->cpu->coreClockHz());
        // Stepping by lines needs debug information and a program counter inside a known line;
        // without either, StepInto takes one instruction.
        const bool lines = d.Info() && d.Line();
        switch (command) {
            case DebugCommand::StepInto: stop = lines ? d.StepLine(false, budget) : d.StepInstruction(); break;
            // From code without lines, back to the nearest caller with them.
            case DebugCommand::StepOver: stop = d.StepLine(true, budget); break;
            case DebugCommand::StepOut: stop = d.Finish(budget); break;
            case DebugCommand::Restart: d.Reset(); break;
            default: break;
        }
    });
    if (!ran) {
        // The text is left empty because Rebuild fills in the reason when its own attempt fails as
        // well.
        Stopped("");
        return;
    }
    // No stop is reported for Restart, which only resets.
    if (!stop) {
        Stopped(command == DebugCommand::Restart ? "Остановлено в начале программы" : "Остановлено");
    } else if (stop->reason == StopReason::Breakpoint) {
        Stopped(text::Format(kBreakpointFormat, stop->breakpoint));
    } else if (stop->reason == StopReason::Limit) {
        Stopped("Шаг не закончился за " + text::Decimal(kLongestStep, 0) + " с времени стенда: остановлено");
    } else {
        Stopped("Остановлено");
    }
}

// Reads only, so unlike Assign it leaves the view alone.
DebugValue DebugPanelModel::Evaluate(const std::string& expression, char format) {
    DebugValue value{false, view_.running ? "Программа выполняется: значения видны, когда она остановлена." : "", {}};
    if (view_.running) return value;
    const bool ran = WithDebugger([&](Debugger& d) {
        const auto shown = state_->inspector.Print(d, expression, format);
        if (!shown) {
            value.text = shown.error();
            return;
        }
        value = {true, shown.value().text, shown.value().notes};
        if (shown.value().mayBeStale)
            value.notes.push_back("в регистре " + shown.value().register_ +
                                  ": вне области жизни переменной значение может быть чужим");
    });
    // The debugger could not run, so the reason already shown in the panel serves as the answer.
    if (!ran) value.text = view_.status;
    return value;
}

DebugValue DebugPanelModel::Assign(const std::string& assignment) {
    DebugValue value{
        false, view_.running ? "Программа выполняется: менять значения можно, когда она остановлена." : "", {}};
    if (view_.running) return value;
    const bool ran = WithDebugger([&](Debugger& d) {
        const auto notes = state_->inspector.Assign(d, assignment);
        if (notes)
            value = {true, {}, notes.value()};
        else
            value.text = notes.error();
    });
    if (!ran) value.text = view_.status;
    // An assignment may change registers or memory on display.
    Rebuild();
    return value;
}

void DebugPanelModel::Tick(double seconds) {
    if (!view_.running) {
        // Also the point where a pending restart is carried out once the chip is ready.
        Rebuild();
        return;
    }
    std::optional<sim::debug::Stop> stop;
    const bool ran = WithDebugger([&](Debugger& d) {
        // A tick 0.25 s late still runs 0.1 s, and a negative time counts as 0. At 2 MHz, 0.02 s
        // gives 40,000 clocks; the budget is never below 1.
        const double span = std::clamp(seconds, 0.0, kLongestTick);
        stop = d.Continue(std::max<uint64_t>(1, static_cast<uint64_t>(span * state_->cpu->coreClockHz())));
    });
    if (!ran) {
        view_.running = false;
        Stopped("");
    } else if (stop && stop->reason == StopReason::Breakpoint) {
        view_.running = false;
        Stopped(text::Format(kBreakpointFormat, stop->breakpoint));
    }
}

void DebugPanelModel::ToggleBreakpoint(int line) {
    // The line is a 0-based index into the lines on display.
    if (line < 0 || line >= static_cast<int>(view_.lines.size()) || !hold_) return;
    WithDebugger([&](Debugger& d) {
        std::optional<uint16_t> address;
        std::string where;
        if (state_->file.empty()) {
            if (line < static_cast<int>(state_->addresses.size())) address = state_->addresses[line];
            if (address) where = text::Format("0x%04X", *address);
        } else if (d.Info()) {
            // A line with no code of its own (a comment, a brace) takes the next one that has some.
            for (int n = line + 1; !address && n <= static_cast<int>(view_.lines.size()); ++n) {
                address = d.Info()->AddressOf(state_->file, n);
                where = text::Format("%s:%d", state_->file.c_str(), n);
            }
        }
        if (!address) return;
        // Compared by address, so a comment line and the code line it resolves to toggle the same
        // breakpoint.
        for (const sim::debug::Breakpoint& b : d.Breakpoints())
            if (b.address == *address) {
                d.DeleteBreakpoint(b.number);
                return;
            }
        d.AddBreakpoint(*address, where);
    });
    Rebuild();
}

void DebugPanelModel::ShowMemory(DebugMemory memory, uint32_t address) {
    const uint32_t size = MemorySize(memory);
    const uint32_t page = kRowBytes * kRows;
    // SFRs may be given by real address or by offset: 0x90 becomes 0x10.
    if (memory == DebugMemory::Sfr && address >= 0x80) address -= 0x80;
    // Keeps a full page of 256 bytes in view. IRAM and SFR are no larger than a page, so they
    // start at 0.
    address = std::min(address, size > page ? size - page : 0);
    view_.memory = memory;
    // Rounds down to a row: 0x1234 becomes 0x1230.
    view_.memoryAddress = address - address % kRowBytes;
    Rebuild();
}

// The view as the processor stands; the generation moves only when it changed.
void DebugPanelModel::Rebuild() {
    DebugPanelView next;
    next.running = view_.running;
    next.memory = view_.memory;
    next.memoryAddress = view_.memoryAddress;
    next.status = state_->status;
    // While running, the first test fails and the processor is not touched.
    const bool ran = !view_.running && WithDebugger([&](Debugger& d) {
        const uint16_t pc = d.Pc();
        std::string where = text::Format("0x%04X", pc);
        if (const auto* function = d.Function()) where += " в " + function->name + " ()";
        const sim::debug::LineRecord* line = d.Line();
        if (line) where += text::Format(", %s:%d", line->file.c_str(), line->line);
        // The source, when the program counter is in a line of a file that can
        // be read; in the start-up code, which the linker puts before main,
        // main's file, so that its lines can take breakpoints before the
        // program gets there.
        const auto source = [&](const std::string& file) -> const std::vector<std::string>& {
            // Each name is read once, and an unreadable file is remembered as empty.
            auto [it, added] = state_->sources.try_emplace(file);
            if (added) it->second = ReadSource(d.Info()->Directory() / file);
            return it->second;
        };
        const auto show = [&](const sim::debug::LineRecord& record, bool current) {
            const auto& lines = source(record.file);
            // Refuses a line past the end of the file, which covers unreadable files and sources
            // that are shorter than the debug information says.
            if (record.line > static_cast<int>(lines.size())) return false;
            state_->file = record.file;
            next.sourceTitle = record.file;
            next.lines = lines;
            next.currentLine = current ? record.line - 1 : -1;
            return true;
        };
        // Stays empty unless show succeeds, and that is what selects the disassembly below.
        state_->file.clear();
        if (!(line && show(*line, true)) && d.Info())
            if (const auto* main = d.Info()->FindFunction("main"); main && pc < main->start)
                for (const auto& record : d.Info()->Lines())
                    if (record.address >= main->start && record.address <= main->end) {
                        show(record, false);
                        break;
                    }
        next.disassembly = state_->file.empty();
        if (next.disassembly) {
            next.sourceTitle = kDisassembly;
            // The rows stay where they are while the PC moves among them
            // (short of the last few); else they are laid out around it.
            const auto& kept = state_->addresses;
            const auto at = std::find(kept.begin(), kept.end(), pc);
            // Needs more than 6 rows from the PC to the end: of 33 kept rows, index 26 leaves 7
            // and stays, index 27 leaves 6 and is laid out anew. The check of the last view rules
            // out addresses left from before a source was shown.
            const bool steady = view_.disassembly && at != kept.end() && kept.end() - at > kInstructionsBefore;
            std::vector<sim::debug::Instruction> rows;
            if (steady) {
                // Only the addresses are reused; the instructions are decoded again.
                for (const uint16_t address : kept) rows.push_back(sim::debug::DisassembleAt(d, address));
            } else {
                rows = sim::debug::DisassembleAround(d, pc, kInstructionsBefore, kInstructionsAfter);
            }
            // Only now may the list be cleared, since kept refers to it.
            state_->addresses.clear();
            for (const auto& instruction : rows) {
                if (instruction.address == pc) next.currentLine = static_cast<int>(next.lines.size());
                state_->addresses.push_back(instruction.address);
                next.lines.push_back(text::Format("%04X  %s", instruction.address, instruction.text.c_str()));
            }
        }
        next.breakpoints.assign(next.lines.size(), false);
        for (const auto& b : d.Breakpoints()) {
            if (next.disassembly) {
                for (size_t i = 0; i < state_->addresses.size(); ++i)
                    if (state_->addresses[i] == b.address) next.breakpoints[i] = true;
            } else if (const auto* at = d.Info()->LineAt(b.address); at && at->file == state_->file && at->line >= 1 &&
                                                                     at->line <= static_cast<int>(next.lines.size())) {
                next.breakpoints[at->line - 1] = true;
            }
        }
        if (!next.status.empty()) next.status += ": " + where;
        using R = Debugger::Register;
        for (const R r :
             {R::PC, R::A, R::B, R::PSW, R::SP, R::DPTR, R::R0, R::R1, R::R2, R::R3, R::R4, R::R5, R::R6, R::R7}) {
            const bool wide = r == R::PC || r == R::DPTR;
            next.registers.emplace_back(Debugger::RegisterName(r), text::Format(wide ? "0x%04X" : "0x%02X", d.Read(r)));
        }
        next.registers.emplace_back("Такты", std::to_string(d.Cycles()));
        next.registers.emplace_back("Время", text::Decimal(d.Seconds(), 6) + " с");
        const uint32_t size = MemorySize(next.memory);
        const uint32_t base = next.memory == DebugMemory::Sfr ? 0x80 : 0;
        // Stops at 16 rows or at the memory's end, so SFR gives 8 rows.
        for (uint32_t row = next.memoryAddress; row < size && next.memoryRows.size() < kRows; row += kRowBytes) {
            std::string hex, chars;
            for (uint32_t i = row; i < row + kRowBytes && i < size; ++i) {
                const uint8_t byte = d.Read(EngineMemory(next.memory), i);
                hex += text::Format(" %02X", byte);
                chars += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
            }
            next.memoryRows.push_back(text::Format("%04X %s  %s", base + row, hex.c_str(), chars.c_str()));
        }
    });
    next.available = ran || view_.running;
    if (view_.running) {
        // Lines, registers and memory stay as they were at the last stop.
        next = view_;
        next.status = state_->status;
    } else if (!ran) {
        // Suspension is tested first because the hold is missing then too.
        next.status = state_->suspended ? "Идёт операция со стендом: отладка продолжится после неё."
                      : !hold_                 ? state_->status
                      : board_->ProgramEmpty() ? "Память программ пуста: отлаживать нечего."
                                               : "Процессор не выполняет программу (сброс или загрузчик).";
    }
    // Copied before the comparison, so that only a change in content can make the views differ.
    next.generation = view_.generation;
    if (!(next == view_)) ++next.generation;
    view_ = std::move(next);
}

}  // namespace korvel::app
