// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvel-cli debug's console: one command a line, GDB's words and answers,
// over the virtual board's debugger. Errors are one Russian line each and
// the session goes on.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sim/debug/debugger.h"
#include "sim/debug/variables.h"

namespace korvel::cli {

struct DebugConsoleOptions {
    bool json = false;
    bool binary = false;  // the UART's bytes as hex numbers
    bool cp866 = false;
    std::string board;  // the JSON events' "board"
};

class DebugConsole {
public:
    DebugConsole(sim::debug::Debugger& debugger, DebugConsoleOptions options, std::FILE* out = stdout);
    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    // Runs one line; false after quit. An empty line runs the last command again.
    bool Execute(std::string_view line);
    // Asked while the program runs: true stops it, as the end of the
    // console's input does.
    void SetInputEnded(std::function<bool()> ended) { inputEnded_ = std::move(ended); }

private:
    struct Location {
        uint16_t address = 0;
        std::string where;  // as `info breakpoints` shows it
    };
    // LINE (of the file of the last stop), FILE:LINE, FUNCTION (its first
    // statement), *ADDR or 0xADDR; none after an error line.
    std::optional<Location> ParseLocation(std::string_view text);
    bool Run(std::string_view command, std::string_view rest);
    void Break(std::string_view where, bool temporary);
    void Until(std::string_view where);
    void Finish();
    void Backtrace();
    void InfoLocals(bool arguments);
    std::string FrameText(const sim::debug::Frame& frame, size_t number);
    void Delete(std::string_view what);
    void Print(std::string_view what);
    void Examine(std::string_view format, std::string_view where);
    void SetVariable(std::string_view assignment);
    void InfoRegisters();
    void InfoBreakpoints();
    void List();
    // Runs an execution command and tells where it stopped.
    template <typename Action>
    std::optional<sim::debug::Stop> Resume(Action action, bool needsStart, bool showFrame = false);
    void Report(const sim::debug::Stop& stop, const sim::debug::FunctionInfo* before, bool showFrame);
    std::string SourceLine(const sim::debug::LineRecord& line);

    // The console's own answers; the UART's text before them is ended with a
    // line feed so they start on a line of their own.
    void Answer(const std::string& text);
    void Value(const std::string& name, const std::string& value, const char* separator = " ");
    void Error(const std::string& message);
    void Uart(uint8_t byte);
    void FlushUart();

    sim::debug::Debugger& debugger_;
    sim::debug::Inspector inspector_;
    DebugConsoleOptions options_;
    std::FILE* out_;
    bool started_ = false;
    std::string last_;      // the last command, which an empty line repeats
    std::string lastFile_;  // the source file of the last stop, for break LINE
    std::function<bool()> inputEnded_;
    std::string uart_;           // bytes not shown yet
    bool uartLineOpen_ = false;  // the last shown text did not end a line
};

}  // namespace korvel::cli
