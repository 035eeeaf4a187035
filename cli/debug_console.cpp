// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/debug_console.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "cli/console_host.h"
#include "cli/json_event.h"
#include "platform/console.h"
#include "platform/path.h"
#include "sim/debug/variables.h"
#include "terminal/terminal_render.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

using sim::debug::Debugger;
using sim::debug::Memory;
using sim::debug::Stop;
using sim::debug::StopReason;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The first word and the rest.
std::pair<std::string_view, std::string_view> Split(std::string_view text) {
    text = Trim(text);
    const size_t space = text.find_first_of(" \t");
    if (space == std::string_view::npos) return {text, {}};
    return {text.substr(0, space), Trim(text.substr(space))};
}

// A number as C writes it: decimal, 0x hex, with a sign; a fraction for a float.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long whole = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), whole, 16);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        value = double(whole);
    } else {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<unsigned> ParseAddress(std::string_view text) {
    const auto value = ParseNumber(text);
    if (!value || *value < 0 || *value > 0xFFFF || *value != std::floor(*value)) return std::nullopt;
    return unsigned(*value);
}

std::string Hex(unsigned value, int digits) { return text::Format("0x%0*X", digits, value); }

const char* ReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::Breakpoint: return "breakpoint";
        case StopReason::Returned: return "finish";
        case StopReason::Paused: return "pause";
        case StopReason::Limit: return "limit";
        case StopReason::Stepped: break;
    }
    return "step";
}

struct MemoryPrefix {
    std::string_view prefix;
    Memory memory;
    unsigned low, high;  // the addresses it has
};
constexpr MemoryPrefix kMemories[] = {
    {"iram:", Memory::Iram, 0, 0xFF},  {"xram:", Memory::Xram, 0, 0x7FF},           {"code:", Memory::Code, 0, 0xFFFF},
    {"sfr:", Memory::Sfr, 0x80, 0xFF}, {"dataflash:", Memory::DataFlash, 0, 0xFFF},
};

}  // namespace

DebugConsole::DebugConsole(Debugger& debugger, DebugConsoleOptions options, std::FILE* out)
    : debugger_(debugger), options_(std::move(options)), out_(out) {
    debugger_.SetUartOutput([this](uint8_t byte) { Uart(byte); });
    // Ctrl+C pauses the program; the session goes on.
    debugger_.SetPauseCheck([] { return Interrupted(); });
}

bool DebugConsole::Execute(std::string_view line) {
    const auto [command, rest] = Split(line);
    if (command.empty()) return true;
    if (command == "quit" || command == "q") return false;
    if (command == "break" || command == "b") {
        Break(rest);
    } else if (command == "delete" || command == "d") {
        Delete(rest);
    } else if (command == "run" || command == "r") {
        Resume(
            [this] {
                debugger_.Reset();
                return debugger_.Continue();
            },
            false);
    } else if (command == "continue" || command == "c") {
        Resume([this] { return debugger_.Continue(); }, true);
    } else if (command == "next" || command == "n") {
        Resume([this] { return debugger_.StepLine(true); }, true);
    } else if (command == "step" || command == "s") {
        Resume([this] { return debugger_.StepLine(false); }, true);
    } else if (command == "stepi" || command == "si") {
        Resume([this] { return debugger_.StepInstruction(); }, true);
    } else if (command == "nexti" || command == "ni") {
        Resume([this] { return debugger_.StepOver(); }, true);
    } else if (command == "finish") {
        Resume([this] { return debugger_.Finish(); }, true);
    } else if (command == "print" || command == "p" || command == "print/x" || command == "p/x") {
        Print(rest, command.ends_with("/x"));
    } else if (command.starts_with("x/")) {
        Examine(command.substr(2), rest);
    } else if (command == "set") {
        const auto [var, assignment] = Split(rest);
        if (var != "var" && var != "variable")
            Error("Нужно: set var ИМЯ = ЗНАЧЕНИЕ.");
        else
            SetVariable(assignment);
    } else if (command == "info" || command == "i") {
        const auto [what, ignored] = Split(rest);
        if (what == "registers" || what == "r")
            InfoRegisters();
        else if (what == "breakpoints" || what == "b")
            InfoBreakpoints();
        else
            Error("Нужно: info registers или info breakpoints.");
    } else if (command == "list" || command == "l") {
        List();
    } else {
        Error("Неизвестная команда «" + std::string(command) + "». Команды: korvel-cli debug --help.");
    }
    FlushUart();
    std::fflush(out_);
    return true;
}

void DebugConsole::Break(std::string_view where) {
    std::optional<uint16_t> address;
    std::string shown(where);
    const auto& info = debugger_.Info();
    if (where.empty()) return Error("Нужно: break ФАЙЛ.c:СТРОКА или break 0xАДРЕС.");
    if (const size_t colon = where.rfind(':'); colon != std::string_view::npos) {
        const auto line = ParseNumber(where.substr(colon + 1));
        if (!line || *line < 1) return Error("Нет строки «" + shown + "»: нужно ФАЙЛ.c:СТРОКА.");
        if (!info) return Error("Строк исходного текста нет: рядом с программой нет файла .cdb (sdcc --debug).");
        address = info->AddressOf(where.substr(0, colon), int(*line));
        if (!address) return Error("В строке " + shown + " нет кода.");
    } else if (const auto number = ParseAddress(where)) {
        address = uint16_t(*number);
        shown = Hex(*number, 4);
    } else if (const auto* function = info ? info->FindFunction(where) : nullptr) {
        address = function->start;
    } else {
        return Error("Нет функции или адреса «" + shown + "».");
    }
    const int number = debugger_.AddBreakpoint(*address, shown);
    std::string text = text::Format("Breakpoint %d at 0x%04X", number, *address);
    if (const auto* line = info ? info->LineAt(*address) : nullptr)
        text += text::Format(": file %s, line %d.", line->file.c_str(), line->line);
    if (options_.json)
        JsonEvent("breakpoint", options_.board)
            .Add("number", (long long)number)
            .Add("address", Hex(*address, 4))
            .Add("where", shown)
            .Write();
    else
        Answer(text);
}

void DebugConsole::Delete(std::string_view what) {
    if (what.empty()) {
        while (!debugger_.Breakpoints().empty()) debugger_.DeleteBreakpoint(debugger_.Breakpoints().front().number);
        return;
    }
    const auto number = ParseNumber(what);
    if (!number || !debugger_.DeleteBreakpoint(int(*number)))
        Error("Нет точки останова с номером «" + std::string(what) + "».");
}

template <typename Run>
void DebugConsole::Resume(Run run, bool needsStart) {
    if (needsStart && !started_) return Error("Программа не запущена: сначала run.");
    started_ = true;
    const sim::debug::FunctionInfo* before = debugger_.Function();
    const Stop stop = run();
    FlushUart();
    if (stop.reason == StopReason::Paused) platform::ForgetInterrupt();
    Report(stop, before);
}

std::string DebugConsole::SourceLine(const sim::debug::LineRecord& line) {
    const auto& info = debugger_.Info();
    // Beside the .cdb; a program named without a folder has its source in the current one.
    std::ifstream in(info->Directory() / platform::PathFromUtf8(line.file));
    std::string text;
    for (int n = 1; std::getline(in, text); ++n)
        if (n == line.line) {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            return text::Format("%d\t%s", line.line, text.c_str());
        }
    return text::Format("%d\tin %s", line.line, line.file.c_str());
}

void DebugConsole::Report(const Stop& stop, const sim::debug::FunctionInfo* before) {
    const auto* function = debugger_.Function();
    const auto* line = debugger_.Line();
    const std::string name = function ? function->name : "??";
    if (options_.json) {
        JsonEvent event("stop", options_.board);
        event.Add("reason", ReasonName(stop.reason));
        if (stop.reason == StopReason::Breakpoint) event.Add("breakpoint", (long long)stop.breakpoint);
        event.Add("pc", Hex(stop.pc, 4)).Add("function", function ? name : std::string());
        if (line) event.Add("file", line->file).Add("line", (long long)line->line);
        event.Add("instruction", debugger_.Current().text)
            .Add("cycles", (long long)debugger_.Cycles())
            .Add("seconds", debugger_.Seconds())
            .Write();
        return;
    }
    const bool lineStart = line && debugger_.Info()->IsLineStart(stop.pc);
    std::string where = line ? text::Format("%s () at %s:%d", name.c_str(), line->file.c_str(), line->line)
                             : text::Format("0x%04X in %s ()", stop.pc, name.c_str());
    if (line && !lineStart) where = text::Format("0x%04X in ", stop.pc) + where;
    switch (stop.reason) {
        case StopReason::Breakpoint: Answer(text::Format("Breakpoint %d, ", stop.breakpoint) + where); break;
        case StopReason::Paused: Answer("Остановлено по Ctrl+C: " + where); break;
        case StopReason::Returned: Answer(where); break;
        case StopReason::Limit:
        case StopReason::Stepped:
            if (!line) {
                Answer(text::Format("0x%04X:\t", stop.pc) + debugger_.Current().text);
                return;
            }
            if (function != before) Answer(where);
            break;
    }
    if (line)
        Answer(SourceLine(*line));
    else
        Answer(text::Format("0x%04X:\t", stop.pc) + debugger_.Current().text);
}

void DebugConsole::Print(std::string_view name, bool hex) {
    if (name.empty()) return Error("Нужно: print ИМЯ.");
    const auto value = sim::debug::ReadValue(debugger_, name, hex);
    if (!value) return Error(value.error());
    if (options_.json) {
        JsonEvent event("value", options_.board);
        event.Add("name", name).Add("value", value.value().text);
        if (value.value().mayBeStale) event.Add("register", value.value().register_).Add("mayBeStale", (long long)1);
        event.Write();
        return;
    }
    Answer(std::string(name) + " = " + value.value().text);
    if (value.value().mayBeStale)
        Answer(text::Format("(в регистре %s: вне области жизни переменной значение может быть чужим)",
                            value.value().register_.c_str()));
}

void DebugConsole::Examine(std::string_view format, std::string_view where) {
    // N, then "xb": hex bytes, the only format.
    size_t digits = 0;
    while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
    const auto count = digits ? ParseNumber(format.substr(0, digits)) : std::optional<double>(1);
    if (!count || *count < 1 || *count > 4096 || format.substr(digits) != "xb")
        return Error("Нужно: x/Nxb АДРЕС, например x/16xb xram:0x10.");
    const MemoryPrefix* memory = &kMemories[0];
    for (const MemoryPrefix& m : kMemories)
        if (where.starts_with(m.prefix)) {
            memory = &m;
            where.remove_prefix(m.prefix.size());
        }
    std::optional<unsigned> address = ParseAddress(where);
    if (!address && memory->memory == Memory::Sfr)
        if (const auto sfr = Debugger::SfrNamed(where)) address = *sfr;
    if (!address) return Error("Нет адреса «" + std::string(where) + "».");
    const unsigned last = *address + unsigned(*count) - 1;
    if (*address < memory->low || last > memory->high)
        return Error(text::Format("Адреса %s0x%X-0x%X нет: эта память занимает 0x%X-0x%X.",
                                  std::string(memory->prefix).c_str(), *address, last, memory->low, memory->high));
    for (unsigned row = *address; row <= last; row += 8) {
        std::string text = text::Format("%s0x%04X:", std::string(memory->prefix).c_str(), row);
        std::string bytes;
        for (unsigned a = row; a <= last && a < row + 8; ++a)
            bytes += text::Format("%s0x%02X", bytes.empty() ? "" : " ", debugger_.Read(memory->memory, a));
        if (options_.json)
            JsonEvent("value", options_.board).Add("name", text.substr(0, text.size() - 1)).Add("value", bytes).Write();
        else
            Answer(text + "\t" + bytes);
    }
}

void DebugConsole::SetVariable(std::string_view assignment) {
    const size_t equals = assignment.find('=');
    const auto value = equals == std::string_view::npos ? std::nullopt : ParseNumber(assignment.substr(equals + 1));
    if (!value) return Error("Нужно: set var ИМЯ = ЧИСЛО.");
    const auto written = sim::debug::WriteValue(debugger_, Trim(assignment.substr(0, equals)), *value);
    if (!written) Error(written.error());
}

void DebugConsole::InfoRegisters() {
    for (int i = 0; i <= int(Debugger::Register::R7); ++i) {
        const auto r = static_cast<Debugger::Register>(i);
        const bool wide = r == Debugger::Register::DPTR || r == Debugger::Register::PC;
        Value(Debugger::RegisterName(r), Hex(debugger_.Read(r), wide ? 4 : 2));
    }
    Value("CYCLES", std::to_string(debugger_.Cycles()));
    // JSON keeps the point of its numbers; the answer line is Russian text.
    const int digits = 9;
    Value("TIME", options_.json ? text::Format("%.*f", digits, debugger_.Seconds())
                                : text::Decimal(debugger_.Seconds(), digits));
}

void DebugConsole::Value(const std::string& name, const std::string& value) {
    if (options_.json)
        JsonEvent("value", options_.board).Add("name", name).Add("value", value).Write();
    else
        Answer(name + " " + value);
}

void DebugConsole::InfoBreakpoints() {
    if (debugger_.Breakpoints().empty()) {
        if (!options_.json) Answer("Точек останова нет.");
        return;
    }
    if (!options_.json) Answer("Num\tAddress\tWhat\tHits");
    for (const auto& b : debugger_.Breakpoints()) {
        if (options_.json)
            JsonEvent("breakpoint", options_.board)
                .Add("number", (long long)b.number)
                .Add("address", Hex(b.address, 4))
                .Add("where", b.where)
                .Add("hits", (long long)b.hits)
                .Write();
        else
            Answer(
                text::Format("%d\t0x%04X\t%s\t%llu", b.number, b.address, b.where.c_str(), (unsigned long long)b.hits));
    }
}

void DebugConsole::List() {
    std::vector<std::string> lines;
    if (const auto* line = debugger_.Line()) {
        for (int n = std::max(1, line->line - 4); n <= line->line + 5; ++n) {
            const std::string text = SourceLine({line->file, n, 0});
            if (text.find("\tin ") == std::string::npos) lines.push_back(text);
        }
    }
    if (lines.empty())
        for (const auto& ins : DisassembleAround(debugger_, debugger_.Pc(), 4, 5))
            lines.push_back(text::Format("%s0x%04X:\t", ins.address == debugger_.Pc() ? "=> " : "   ", ins.address) +
                            ins.text);
    for (const std::string& text : lines) {
        if (options_.json)
            JsonEvent("text", options_.board).Add("text", text).Write();
        else
            Answer(text);
    }
}

void DebugConsole::Answer(const std::string& text) {
    if (uartLineOpen_) std::fputc('\n', out_);
    uartLineOpen_ = false;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
}

void DebugConsole::Error(const std::string& message) {
    if (options_.json)
        JsonEvent("error", options_.board).Add("message", message).Write();
    else
        Answer(message);
}

void DebugConsole::Uart(uint8_t byte) {
    uart_ += char(byte);
    if (byte == '\n' || uart_.size() >= 256) FlushUart();
}

void DebugConsole::FlushUart() {
    if (uart_.empty()) return;
    const std::string shown = terminal::RenderReceived(uart_, options_.binary, options_.cp866);
    uart_.clear();
    if (options_.json) {
        JsonEvent("received", options_.board).Add("text", shown).Write();
        return;
    }
    std::fwrite(shown.data(), 1, shown.size(), out_);
    uartLineOpen_ = !shown.empty() && shown.back() != '\n';
    std::fflush(out_);
}

}  // namespace korvel::cli
