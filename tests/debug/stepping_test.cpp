// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping stays in the student's code: tests/fixtures/debug/stepping.c
// (SDCC --debug --nooverlay) calls printf, which calls the program's own
// putchar, the library's strlen and multiplication, a recursive function,
// and takes a timer interrupt every 256 cycles all the while.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "sim/debug/debugger.h"
#include "sim/debug/return_value.h"
#include "tests/debug/debug_fixture.h"

namespace {

using namespace korvel::sim::debug;

std::string Fixture(const char* name) { return std::string(KORVEL_DEBUG_FIXTURES) + "/" + name; }

// "function:line" of stepping.c, the function alone where it has no line
// there, "??" where the debug information knows neither; a line of another
// file with its name.
std::string Where(const FunctionInfo* function, const LineRecord* line) {
    std::string text = function ? function->name : "??";
    if (line && line->file != "stepping.c") text += " " + line->file;
    if (line) text += ":" + std::to_string(line->line);
    return text;
}

TEST(Stepping, StaysInTheStudentsCode) {
    LoadedCpu board;
    ASSERT_TRUE(board.Load(Fixture("stepping.hex")));
    auto info = DebugInfo::Load(Fixture("stepping.cdb"));
    ASSERT_TRUE(info) << info.error();
    Debugger d(board.cpu, std::move(info.value()));
    std::string sent;
    d.SetUartOutput([&sent](uint8_t b) { sent += char(b); });
    // A step that ran away would never come back: a board second bounds each.
    const uint64_t budget = 2'000'000;
    Stop last;
    const auto at = [&](int line) { return *d.Info()->AddressOf("stepping.c", line); };
    const std::map<std::string, std::function<Stop()>> commands = {
        {"continue", [&] { return d.Continue(budget); }},
        {"next", [&] { return d.StepLine(true, budget); }},
        {"step", [&] { return d.StepLine(false, budget); }},
        {"finish", [&] { return d.Finish(budget); }},
        {"until", [&] { return d.Until(budget); }},
        {"until 54", [&] { return d.UntilAddress(at(54), budget); }},
        {"break 15",
         [&] {
             return Stop{StopReason::Stepped, d.AddBreakpoint(at(15), "15"), d.Pc()};
         }},
        {"break 24",
         [&] {
             return Stop{StopReason::Stepped, d.AddBreakpoint(at(24), "24"), d.Pc()};
         }},
        {"delete",
         [&] {
             while (!d.Breakpoints().empty()) d.DeleteBreakpoint(d.Breakpoints().front().number);
             return last;
         }},
    };
    const struct {
        const char* command;
        const char* where;     // after it
        const char* returned;  // finish: the value, "" for none; "budget" where the step never ends
    } rows[] = {
        // The reset vector: a line of the module's assembler output.
        {"break 15", "?? stepping.asm:457", ""},
        {"continue", "putchar:15", ""},
        // Out into printf, which has no lines: the disassembly's place.
        {"finish", "??", "54"},
        {"delete", "??", ""},
        // Back to the nearest caller with lines, and on to its next line.
        {"next", "main:53", ""},
        {"step", "fact:29", ""},
        {"next", "fact:31", ""},
        // Over the recursion and the library's multiplication.
        {"next", "fact:32", ""},
        {"finish", "main:53", "24"},
        {"next", "main:54", ""},
        // printf has no lines: step goes over it as next does.
        {"step", "main:55", ""},
        {"step", "twice:36", ""},
        {"next", "twice:38", ""},
        // twice's value is unused: the call is the line's last instruction.
        {"finish", "main:57", "-12"},
        {"break 24", "main:57", ""},
        {"continue", "tick:24", ""},
        // No caller: the handler returns to wherever the interrupt came.
        {"finish", "main:57", ""},
        {"delete", "main:57", ""},
        // A line that loops for ever: the interrupts that come all the while
        // do not end the step, only the budget does.
        {"next", "main:57", "budget"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const FunctionInfo* before = d.Function();
        last = commands.at(row.command)();
        if (std::string(row.returned) == "budget") {
            EXPECT_EQ(last.reason, StopReason::Limit);
        } else {
            ASSERT_NE(last.reason, StopReason::Limit) << "ran away";
        }
        EXPECT_EQ(Where(d.Function(), d.Line()), row.where);
        if (std::string(row.command) == "finish") {
            ASSERT_EQ(last.returnedFrom, before) << "the function it ran out of";
            const auto value = before ? ReturnedValue(d, *before) : std::nullopt;
            EXPECT_EQ(value.value_or(""), row.returned);
        }
    }
    EXPECT_EQ(sent, "6\n24\n") << "both printf calls, their last byte still going out";
}

}  // namespace
