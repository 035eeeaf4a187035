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
#include "sim/debug/return_value.h"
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
    // Ctrl+C pauses the program, and so does the end of the input.
    debugger_.SetPauseCheck([this] { return Interrupted() || (inputEnded_ && inputEnded_()); });
}

bool DebugConsole::Execute(std::string_view line) {
    std::string text(Trim(line));
    if (text.empty()) {
        text = last_;
    } else {
        // `run` again would start the program afresh: an empty line does not.
        const std::string_view command = Split(text).first;
        last_ = command == "run" || command == "r" ? std::string() : text;
    }
    const auto [command, rest] = Split(text);
    const bool goOn = command.empty() || Run(command, rest);
    FlushUart();
    std::fflush(out_);
    return goOn;
}

bool DebugConsole::Run(std::string_view command, std::string_view rest) {
    if (command == "quit" || command == "q") return false;
    if (command == "break" || command == "b" || command == "br") {
        Break(rest, false);
    } else if (command == "tbreak" || command == "tb") {
        Break(rest, true);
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
    } else if (command == "until" || command == "u") {
        Until(rest);
    } else if (command == "finish" || command == "fin") {
        Finish();
    } else if (command == "backtrace" || command == "bt" || command == "where") {
        Backtrace();
    } else if (command == "print" || command == "p" || command.starts_with("print/") || command.starts_with("p/")) {
        const std::size_t slash = command.find('/');
        Print(slash == std::string_view::npos ? std::string(rest)
                                              : std::string(command.substr(slash)) + " " + std::string(rest));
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
        else if (what == "locals")
            InfoLocals(false);
        else if (what == "args")
            InfoLocals(true);
        else
            Error("Нужно: info registers, info breakpoints, info locals или info args.");
    } else if (command == "list" || command == "l") {
        List();
    } else {
        Error("Неизвестная команда «" + std::string(command) + "». Команды: korvel-cli debug --help.");
    }
    return true;
}

std::optional<DebugConsole::Location> DebugConsole::ParseLocation(std::string_view where) {
    const auto& info = debugger_.Info();
    const auto fail = [this](const std::string& message) -> std::optional<Location> {
        Error(message);
        return std::nullopt;
    };
    const auto noLines = "Строк исходного текста нет: рядом с программой нет файла .cdb (sdcc --debug).";
    const auto atLine = [&](std::string_view file, int line) -> std::optional<Location> {
        const std::string shown = text::Format("%s:%d", std::string(file).c_str(), line);
        if (!info) return fail(noLines);
        const auto address = info->AddressOf(file, line);
        if (!address) return fail("В строке " + shown + " нет кода.");
        return Location{*address, shown};
    };
    if (where.empty()) return fail("Нужно: break СТРОКА, break ФАЙЛ.c:СТРОКА, break ФУНКЦИЯ или break *АДРЕС.");
    if (where.front() == '*') {
        const auto address = ParseAddress(where.substr(1));
        if (!address) return fail("Нет адреса «" + std::string(where.substr(1)) + "».");
        return Location{uint16_t(*address), Hex(*address, 4)};
    }
    if (where.find_first_not_of("0123456789") == std::string_view::npos) {
        // A line of the file of the last stop; before any, of main's.
        if (!info) return fail(noLines);
        std::string file = lastFile_;
        if (const auto* main = info->FindFunction("main"); file.empty() && main)
            if (const auto* line = info->LineAt(main->start)) file = line->file;
        if (file.empty()) return fail(noLines);
        return atLine(file, std::atoi(std::string(where).c_str()));
    }
    if (const size_t colon = where.rfind(':'); colon != std::string_view::npos) {
        const auto line = ParseNumber(where.substr(colon + 1));
        if (!line || *line < 1 || *line != std::floor(*line))
            return fail("Нет строки «" + std::string(where) + "»: нужно ФАЙЛ.c:СТРОКА.");
        return atLine(where.substr(0, colon), int(*line));
    }
    if (const auto number = ParseAddress(where)) return Location{uint16_t(*number), Hex(*number, 4)};
    if (const auto* function = info ? info->FindFunction(where) : nullptr)
        return Location{info->FirstStatement(*function), std::string(where)};
    return fail("Нет функции или адреса «" + std::string(where) + "».");
}

void DebugConsole::Break(std::string_view where, bool temporary) {
    const auto location = ParseLocation(where);
    if (!location) return;
    const auto& info = debugger_.Info();
    const int number = debugger_.AddBreakpoint(location->address, location->where, temporary);
    std::string text =
        text::Format("%s %d at 0x%04X", temporary ? "Temporary breakpoint" : "Breakpoint", number, location->address);
    if (const auto* line = info ? info->LineAt(location->address) : nullptr)
        text += text::Format(": file %s, line %d.", line->file.c_str(), line->line);
    if (options_.json) {
        JsonEvent event("breakpoint", options_.board);
        event.Add("number", (long long)number).Add("address", Hex(location->address, 4)).Add("where", location->where);
        if (temporary) event.Add("temporary", 1LL);
        event.Write();
    } else {
        Answer(text);
    }
}

void DebugConsole::Until(std::string_view where) {
    if (where.empty()) {
        Resume([this] { return debugger_.Until(); }, true);
        return;
    }
    if (!started_) return Error("Программа не запущена: сначала run.");
    const auto location = ParseLocation(where);
    if (!location) return;
    // gdb names the frame after until LOCATION wherever it stops.
    Resume([&] { return debugger_.UntilAddress(location->address); }, true, true);
}

void DebugConsole::Finish() {
    if (!started_) return Error("Программа не запущена: сначала run.");
    const auto* function = debugger_.Function();
    if (function && function->name == "main") return Error("«finish» не имеет смысла в main: из неё не возвращаются.");
    if (!options_.json) Answer("Run till exit from " + FrameText(debugger_.Backtrace().front(), 0));
    const auto stop = Resume([this] { return debugger_.Finish(); }, true, true);
    if (!stop || !stop->returnedFrom) return;
    if (const auto value = sim::debug::ReturnedValue(debugger_, *stop->returnedFrom)) {
        if (options_.json)
            JsonEvent("value", options_.board).Add("name", "return").Add("value", *value).Write();
        else
            Answer("Value returned is " + *value);
    }
}

std::string DebugConsole::FrameText(const sim::debug::Frame& frame, size_t number) {
    const std::string name = frame.function ? frame.function->name : "??";
    std::string text = text::Format("#%zu  ", number);
    // The innermost frame at a line's start is named without its address, as gdb does.
    if (!(number == 0 && frame.line && debugger_.Info()->IsLineStart(frame.pc)))
        text += text::Format("0x%04X in ", frame.pc);
    text += name + " ()";
    if (frame.line) text += text::Format(" at %s:%d", frame.line->file.c_str(), frame.line->line);
    return text;
}

void DebugConsole::Backtrace() {
    if (!started_) return Error("Программа не запущена: сначала run.");
    const auto frames = debugger_.Backtrace();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!options_.json) {
            Answer(FrameText(frames[i], i));
            continue;
        }
        JsonEvent event("frame", options_.board);
        event.Add("number", (long long)i).Add("pc", Hex(frames[i].pc, 4));
        event.Add("function", frames[i].function ? frames[i].function->name : std::string());
        if (frames[i].line) event.Add("file", frames[i].line->file).Add("line", (long long)frames[i].line->line);
        event.Write();
    }
}

void DebugConsole::InfoLocals(bool arguments) {
    const auto* function = debugger_.Function();
    if (!function) return Error("Здесь нет отладочной информации: переменных функции не видно.");
    bool any = false;
    for (const sim::debug::SymbolInfo* local : debugger_.Info()->LocalsOf(*function)) {
        if (local->argument != arguments) continue;
        any = true;
        const auto value = sim::debug::ReadValue(debugger_, local->name, false);
        // gdb's words for a value the optimiser left no place for.
        Value(local->name, value ? value.value().text : "<optimized out>", " = ");
    }
    if (!any && !options_.json) Answer(arguments ? "Аргументов нет." : "Локальных переменных нет.");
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

template <typename Action>
std::optional<Stop> DebugConsole::Resume(Action action, bool needsStart, bool showFrame) {
    if (needsStart && !started_) {
        Error("Программа не запущена: сначала run.");
        return std::nullopt;
    }
    started_ = true;
    const sim::debug::FunctionInfo* before = debugger_.Function();
    const Stop stop = action();
    FlushUart();
    if (stop.reason == StopReason::Paused) platform::ForgetInterrupt();
    Report(stop, before, showFrame || stop.newFrame);
    return stop;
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

void DebugConsole::Report(const Stop& stop, const sim::debug::FunctionInfo* before, bool showFrame) {
    const auto* function = debugger_.Function();
    const auto* line = debugger_.Line();
    const std::string name = function ? function->name : "??";
    if (options_.json) {
        JsonEvent event("stop", options_.board);
        event.Add("reason", ReasonName(stop.reason));
        if (stop.reason == StopReason::Breakpoint) event.Add("breakpoint", (long long)stop.breakpoint);
        if (stop.temporary) event.Add("temporary", 1LL);
        event.Add("pc", Hex(stop.pc, 4)).Add("function", function ? name : std::string());
        if (line) event.Add("file", line->file).Add("line", (long long)line->line);
        event.Add("instruction", debugger_.Current().text)
            .Add("cycles", (long long)debugger_.Cycles())
            .Add("seconds", debugger_.Seconds())
            .Write();
        return;
    }
    if (line) lastFile_ = line->file;
    const bool lineStart = line && debugger_.Info()->IsLineStart(stop.pc);
    std::string where = line ? text::Format("%s () at %s:%d", name.c_str(), line->file.c_str(), line->line)
                             : text::Format("0x%04X in %s ()", stop.pc, name.c_str());
    if (line && !lineStart) where = text::Format("0x%04X in ", stop.pc) + where;
    switch (stop.reason) {
        case StopReason::Breakpoint:
            Answer(text::Format("%s %d, ", stop.temporary ? "Temporary breakpoint" : "Breakpoint", stop.breakpoint) +
                   where);
            break;
        case StopReason::Paused:
            Answer((inputEnded_ && inputEnded_() ? "Ввод закончился, программа остановлена: "
                                                 : "Остановлено по Ctrl+C: ") +
                   where);
            break;
        case StopReason::Returned: Answer(where); break;
        case StopReason::Limit:
        case StopReason::Stepped:
            if (!line) {
                Answer(text::Format("0x%04X:\t", stop.pc) + debugger_.Current().text);
                return;
            }
            if (function != before || showFrame) Answer(where);
            break;
    }
    if (line)
        Answer(SourceLine(*line));
    else
        Answer(text::Format("0x%04X:\t", stop.pc) + debugger_.Current().text);
}

void DebugConsole::Print(std::string_view what) {
    // "/x EXPR", as gdb takes it with or without a space after print.
    what = Trim(what);
    char format = 0;
    if (!what.empty() && what[0] == '/') {
        const auto [letters, expression] = Split(what.substr(1));
        if (letters.size() != 1 || !sim::debug::IsPrintFormat(letters[0]))
            return Error("Формат print: /x, /d, /u, /t, /o или /c.");
        format = letters[0];
        what = expression;
    }
    if (what.empty()) return Error("Нужно: print ВЫРАЖЕНИЕ.");
    const auto value = inspector_.Print(debugger_, what, format);
    if (!value) return Error(value.error());
    const sim::debug::ShownValue& shown = value.value();
    const std::string stale =
        shown.mayBeStale ? text::Format("(в регистре %s: вне области жизни переменной значение может быть чужим)",
                                        shown.register_.c_str())
                         : std::string();
    if (options_.json) {
        JsonEvent event("value", options_.board);
        event.Add("name", what).Add("value", shown.text);
        if (shown.mayBeStale) event.Add("register", shown.register_).Add("mayBeStale", (long long)1);
        if (!shown.notes.empty()) event.Add("note", shown.notes.front());
        event.Write();
        return;
    }
    Answer(std::string(what) + " = " + shown.text);
    if (shown.mayBeStale) Answer(stale);
    for (const std::string& note : shown.notes) Answer(note);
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
    const auto notes = inspector_.Assign(debugger_, assignment);
    if (!notes) return Error(notes.error());
    for (const std::string& note : notes.value()) {
        if (options_.json)
            JsonEvent("text", options_.board).Add("text", note).Write();
        else
            Answer(note);
    }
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

void DebugConsole::Value(const std::string& name, const std::string& value, const char* separator) {
    if (options_.json)
        JsonEvent("value", options_.board).Add("name", name).Add("value", value).Write();
    else
        Answer(name + separator + value);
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
