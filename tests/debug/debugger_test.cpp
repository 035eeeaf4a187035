// SPDX-License-Identifier: GPL-3.0-or-later
// A program built by SDCC with --debug (tests/fixtures/debug/steps.c): a
// breakpoint on a C line, stepping into, over and out of a function, and its
// globals and locals read and written.
#include <gtest/gtest.h>

#include "sim/debug/debugger.h"
#include "sim/debug/variables.h"
#include "tests/debug/debug_fixture.h"

namespace {

using namespace korvel::sim::debug;

std::string Fixture(const char* name) { return std::string(KORVEL_DEBUG_FIXTURES) + "/" + name; }

class SourceDebugging : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_.Load(Fixture("steps.hex")));
        auto info = DebugInfo::Load(Fixture("steps.cdb"));
        ASSERT_TRUE(info) << info.error();
        debugger_.emplace(board_.cpu, std::move(info.value()));
        debugger_->SetUartOutput([this](uint8_t b) { sent_ += char(b); });
    }

    std::string Value(const char* name, bool hex = false) {
        const auto value = ReadValue(*debugger_, name, hex);
        return value ? value.value().text : "error: " + value.error();
    }
    int LineNow() const { return debugger_->Line() ? debugger_->Line()->line : 0; }
    std::string FunctionNow() const { return debugger_->Function() ? debugger_->Function()->name : "?"; }

    LoadedCpu board_;
    std::optional<Debugger> debugger_;
    std::string sent_;
};

TEST_F(SourceDebugging, StopsOnALineStepsThroughCallsAndReadsVariables) {
    Debugger& d = *debugger_;
    const auto at44 = d.Info()->AddressOf("steps.c", 44);
    ASSERT_TRUE(at44);
    const int bp = d.AddBreakpoint(*at44, "steps.c:44");
    Stop stop = d.Continue();
    ASSERT_EQ(stop.reason, StopReason::Breakpoint);
    EXPECT_EQ(stop.breakpoint, bp);
    EXPECT_EQ(FunctionNow(), "main");
    EXPECT_EQ(LineNow(), 44);
    EXPECT_EQ(Value("i"), "0");

    // Into add3, past its opening line to the first statement.
    stop = d.StepLine(false);
    EXPECT_EQ(stop.reason, StopReason::Stepped);
    EXPECT_EQ(FunctionNow(), "add3");
    EXPECT_EQ(LineNow(), 31);
    const auto y = ReadValue(d, "y", false);
    ASSERT_TRUE(y) << y.error();
    EXPECT_EQ(y.value().register_, "R7");
    EXPECT_TRUE(y.value().mayBeStale);
    EXPECT_FALSE(ReadValue(d, "x", false)) << "x has no place left by the optimiser";
    EXPECT_FALSE(ReadValue(d, "i", false)) << "main's local is not add3's";

    d.StepLine(true);
    EXPECT_EQ(LineNow(), 32);
    stop = d.Finish();
    EXPECT_EQ(stop.reason, StopReason::Returned);
    EXPECT_EQ(FunctionNow(), "main");
    EXPECT_EQ(LineNow(), 44);

    d.StepLine(true);
    EXPECT_EQ(LineNow(), 45);
    EXPECT_EQ(Value("counter"), "3");
    d.StepLine(true);
    EXPECT_EQ(Value("total"), "3");
    d.StepLine(true);
    EXPECT_EQ(Value("history"), "{-3, 0, 0, 0}");
    EXPECT_EQ(Value("history", true), "{0xfffd, 0x0, 0x0, 0x0}");
    // `next` runs put() through; it returns as TI rises at the stop bit, so
    // its byte is not out yet (it is by the next put: see below).
    stop = d.StepLine(true);
    EXPECT_EQ(stop.reason, StopReason::Stepped);
    EXPECT_EQ(LineNow(), 43);
    EXPECT_EQ(sent_, "");

    stop = d.Continue();
    EXPECT_EQ(stop.reason, StopReason::Breakpoint);
    EXPECT_EQ(Value("i"), "1");
}

TEST_F(SourceDebugging, WritesVariablesRegistersAndSfrs) {
    Debugger& d = *debugger_;
    d.AddBreakpoint(*d.Info()->AddressOf("steps.c", 49), "steps.c:49");
    ASSERT_EQ(d.Continue().reason, StopReason::Breakpoint);
    EXPECT_EQ(sent_, "345") << "the last byte is still in its stop bit";
    EXPECT_EQ(Value("history"), "{-3, -4, -5, -6}");
    EXPECT_EQ(Value("total"), "18");

    const struct {
        const char* name;
        double value;
        const char* shown;
    } writes[] = {
        {"counter", 200, "200"}, {"history[2]", -7, "-7"},  {"total", 0x1234, "4660"},
        {"R3", 9, "9"},          {"dptr", 0xBEEF, "48879"}, {"T3FD", 0x42, "66"},
    };
    for (const auto& w : writes) {
        const auto written = WriteValue(d, w.name, w.value);
        ASSERT_TRUE(written) << w.name << ": " << written.error();
        EXPECT_EQ(Value(w.name), w.shown) << w.name;
    }
    EXPECT_EQ(Value("history"), "{-3, -4, -7, -6}");
    EXPECT_EQ(d.Read(Memory::Xram, 1), 0x34) << "total lives in XRAM at 1, low byte first";
    EXPECT_EQ(Value("counter", true), "0xc8");
    EXPECT_EQ(d.Read(Memory::Sfr, *Debugger::SfrNamed("t3fd")), 0x42);

    for (const char* unknown : {"nosuch", "history[4]", "counter[0]", "NOSFR"})
        EXPECT_FALSE(ReadValue(d, unknown, false)) << unknown;
}

TEST_F(SourceDebugging, WithoutDebugInformationWorksByAddress) {
    Debugger bare(board_.cpu);
    bare.AddBreakpoint(0x0072, "0x0072");  // add3
    ASSERT_EQ(bare.Continue().reason, StopReason::Breakpoint);
    EXPECT_EQ(bare.Current().text, "mov r7,DPL");
    EXPECT_EQ(bare.Line(), nullptr);
    const uint16_t sp = uint16_t(bare.Read(Debugger::Register::SP));
    // A line step is one instruction; finish leaves by the RET.
    bare.StepLine(true);
    EXPECT_EQ(bare.Pc(), 0x0074);
    EXPECT_EQ(bare.Finish().reason, StopReason::Returned);
    EXPECT_EQ(bare.Read(Debugger::Register::SP), sp - 2u);
    EXPECT_FALSE(ReadValue(bare, "counter", false));
    // At the next call: stepping over it comes out right after it.
    EXPECT_TRUE(bare.DeleteBreakpoint(1));
    EXPECT_FALSE(bare.DeleteBreakpoint(1));
    while (bare.Current().text.substr(0, 5) != "lcall") bare.StepInstruction();
    const auto call = bare.Current();
    bare.StepOver();
    EXPECT_EQ(bare.Pc(), call.address + call.length);
    EXPECT_EQ(bare.Read(Debugger::Register::SP), sp - 2u);
}

}  // namespace
