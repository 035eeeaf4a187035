// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger panel's logic through the headless window: an SDCC program
// with its .cdb written into the virtual board by the window's own
// programming, stopped at a C line, stepped through, and let go again.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/logic/debug_panel_model.h"
#include "tests/app/simulated_board_window.h"

namespace korvel::app {
namespace {

const std::string kSteps = std::string(KORVEL_DEBUG_FIXTURES) + "/steps.hex";

int LineOf(const DebugPanelView& view, const std::string& text) {
    const auto it = std::find_if(view.lines.begin(), view.lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return it == view.lines.end() ? -1 : static_cast<int>(it - view.lines.begin());
}

std::string Register(const DebugPanelView& view, const std::string& name) {
    for (const auto& [n, value] : view.registers)
        if (n == name) return value;
    return {};
}

bool Flashed(const testing::SimulatedBoardWindow& w) {
    const auto messages = w.Messages();
    return std::find(messages.begin(), messages.end(), "Микроконтроллер успешно прошит.") != messages.end();
}

// Ticks the panel's timer until the run stops; false if it never does.
bool RunToStop(DebugPanelModel& model) {
    for (int tick = 0; tick < 200 && model.View().running; ++tick) model.Tick(0.04);
    return !model.View().running;
}

class DebugPanel : public ::testing::Test {
protected:
    void SetUp() override {
        w.Connect();
        // The program's own speed: timer 1 reloading 0xFD at the 2.097 MHz core clock.
        w.form.BaudRate = 21845;
        w.Flash(kSteps);
        ASSERT_TRUE(Flashed(w));
        ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionDebugger));
        model = w.ui.DebuggerPanel();
        ASSERT_NE(model, nullptr);
        model->Execute(DebugCommand::Restart);
    }

    testing::SimulatedBoardWindow w;
    DebugPanelModel* model = nullptr;
};

TEST_F(DebugPanel, StopsAtAClickedLineStepsThroughItAndTheUartStillReachesTheTerminal) {
    const DebugPanelView& view = model->View();
    ASSERT_TRUE(view.available);
    // Before main: main's file is shown, with no current line, for breakpoints.
    EXPECT_EQ(view.sourceTitle, "steps.c");
    EXPECT_EQ(view.currentLine, -1);
    EXPECT_EQ(Register(view, "PC"), "0x0000");

    const int call = LineOf(view, "counter = add3(i);");
    ASSERT_GE(call, 0);
    model->ToggleBreakpoint(call);
    EXPECT_TRUE(view.breakpoints[call]);
    model->Execute(DebugCommand::Run);
    EXPECT_TRUE(view.running);
    ASSERT_TRUE(RunToStop(*model));
    EXPECT_EQ(view.currentLine, call);
    EXPECT_EQ(view.status.rfind("Точка останова 1: 0x", 0), 0) << view.status;
    EXPECT_NE(view.status.find("main (), steps.c:"), std::string::npos) << view.status;
    // The board's time with a decimal comma, as every fraction the window shows.
    EXPECT_TRUE(std::regex_match(Register(view, "Время"), std::regex(R"([0-9]+,[0-9]{6} с)")))
        << Register(view, "Время");

    model->Execute(DebugCommand::StepInto);
    EXPECT_NE(view.status.find("в add3 ()"), std::string::npos) << view.status;
    EXPECT_GT(view.currentLine, LineOf(view, "unsigned char add3"));
    EXPECT_LT(view.currentLine, LineOf(view, "void main"));
    model->Execute(DebugCommand::StepOut);
    EXPECT_NE(view.status.find("в main ()"), std::string::npos) << view.status;
    model->Execute(DebugCommand::StepOver);
    EXPECT_EQ(view.currentLine, LineOf(view, "total += counter;"));

    // A click on a line with no code of its own sets it on the next one
    // that has some; a second click clears it.
    model->ToggleBreakpoint(call);
    EXPECT_FALSE(view.breakpoints[call]);
    const int declaration = LineOf(view, "unsigned char i;");
    const int first = LineOf(view, "SCON = 0x50;");
    model->ToggleBreakpoint(declaration);
    EXPECT_FALSE(view.breakpoints[declaration]);
    EXPECT_TRUE(view.breakpoints[first]);
    model->ToggleBreakpoint(first);
    EXPECT_FALSE(view.breakpoints[first]);

    // Free running to the end: the firmware's bytes, sent while the debugger
    // held the processor, reach the window's terminal.
    model->Execute(DebugCommand::Run);
    for (int tick = 0; tick < 20; ++tick) model->Tick(0.04);
    EXPECT_TRUE(view.running);
    model->Execute(DebugCommand::Pause);
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.status.rfind("Пауза: 0x", 0), 0) << view.status;
    for (int tick = 0; tick < 10; ++tick) w.form.TimerQueueReaderTimer(Cid::TimerQueueReader);
    EXPECT_NE(w.ui.TerminalText().find("3456"), std::string::npos) << w.ui.TerminalText();
}

TEST_F(DebugPanel, MemoryViewShowsRowsOfEachMemoryWithinItsSize) {
    struct Case {
        DebugMemory memory;
        uint32_t asked;
        uint32_t shown;
        const char* firstRow;  // its start
    };
    const Case cases[] = {
        {DebugMemory::Sfr, 0x80, 0x00, "0080  FF 07 00 00"},  // P0, SP, DPL, DPH
        {DebugMemory::Code, 0x0000, 0x0000, "0000  02 "},     // the reset vector's LJMP
        {DebugMemory::Xram, 0xFFFF, 0x0700, "0700 "},
        {DebugMemory::Iram, 0x1234, 0x0000, "0000 "},
    };
    for (const Case& c : cases) {
        model->ShowMemory(c.memory, c.asked);
        const DebugPanelView& view = model->View();
        EXPECT_EQ(view.memoryAddress, c.shown) << static_cast<int>(c.memory);
        ASSERT_EQ(view.memoryRows.size(), c.memory == DebugMemory::Sfr ? 8u : 16u);
        EXPECT_EQ(view.memoryRows[0].rfind(c.firstRow, 0), 0) << view.memoryRows[0];
    }
}

TEST_F(DebugPanel, HoldsTheProcessorUntilClosedAndFollowsOperationsAndTheConnection) {
    // One hold at a time: the panel has it.
    EXPECT_EQ(w.simulator.controls->HoldProcessor(), nullptr);
    const uint64_t generation = model->View().generation;
    model->Tick(0.04);
    EXPECT_EQ(model->View().generation, generation) << "a tick that changed nothing redraws nothing";

    // Programming again takes the chip for the loader and gives it back,
    // the program started afresh and its old breakpoints gone.
    model->ToggleBreakpoint(LineOf(model->View(), "total += counter;"));
    w.Flash(kSteps);
    ASSERT_TRUE(Flashed(w));
    ASSERT_EQ(w.ui.DebuggerPanel(), model);
    model->Tick(0.04);  // the loader's operation ends before its last reset
    EXPECT_TRUE(model->View().available);
    EXPECT_EQ(Register(model->View(), "PC"), "0x0000");
    EXPECT_EQ(std::count(model->View().breakpoints.begin(), model->View().breakpoints.end(), true), 0);

    w.ui.CloseDebuggerPanelByHand();
    EXPECT_EQ(w.ui.DebuggerPanel(), nullptr);
    EXPECT_NE(w.simulator.controls->HoldProcessor(), nullptr) << "closing the panel lets the processor go";

    ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionDebugger));
    EXPECT_NE(w.ui.DebuggerPanel(), nullptr);
    ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionDisconnect));
    EXPECT_EQ(w.ui.DebuggerPanel(), nullptr);
    EXPECT_FALSE(w.ui.MenuEnabled(Cid::MenuItemConnectionDebugger));
    EXPECT_NE(w.simulator.controls->HoldProcessor(), nullptr);
}

TEST(DebugPanelKeys, TheUsualKeysAndNoOthers) {
    EXPECT_EQ(DebugPanelModel::CommandForKey(kKeyF5, false), DebugCommand::Run);
    EXPECT_EQ(DebugPanelModel::CommandForKey(kKeyF10, false), DebugCommand::StepOver);
    EXPECT_EQ(DebugPanelModel::CommandForKey(kKeyF11, false), DebugCommand::StepInto);
    EXPECT_EQ(DebugPanelModel::CommandForKey(kKeyF11, true), DebugCommand::StepOut);
    EXPECT_EQ(DebugPanelModel::CommandForKey(kKeyF5, true), std::nullopt);
    EXPECT_EQ(DebugPanelModel::CommandForKey(kKeyEnter, false), std::nullopt);
}

TEST(DebugPanelMenu, EnabledOnlyWhileTheVirtualBoardIsConnected) {
    testing::SimulatedBoardWindow w;
    EXPECT_FALSE(w.ui.MenuEnabled(Cid::MenuItemConnectionDebugger));
    w.Connect();
    EXPECT_TRUE(w.ui.MenuEnabled(Cid::MenuItemConnectionDebugger));
    // An erased board: the panel opens and says why it can do nothing.
    ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionDebugger));
    ASSERT_NE(w.ui.DebuggerPanel(), nullptr);
    EXPECT_FALSE(w.ui.DebuggerPanel()->View().available);
    EXPECT_EQ(w.ui.DebuggerPanel()->View().status, "Память программ пуста: отлаживать нечего.");
}

// Out of putchar into printf, which has no lines: the disassembly, whose
// rows stay put while the PC moves among them; F10 from there gets back to
// main's source.
TEST_F(DebugPanel, LibraryCodeShowsSteadyDisassemblyAndStepOverGetsBackToTheSource) {
    w.Flash(std::string(KORVEL_DEBUG_FIXTURES) + "/stepping.hex");
    ASSERT_TRUE(Flashed(w));
    model->Tick(0.04);  // the loader's operation ends before its last reset
    const DebugPanelView& view = model->View();
    ASSERT_EQ(view.sourceTitle, "stepping.c");
    const int put = LineOf(view, "SBUF = c;");
    ASSERT_GE(put, 0);
    model->ToggleBreakpoint(put);
    model->Execute(DebugCommand::Run);
    ASSERT_TRUE(RunToStop(*model));
    model->ToggleBreakpoint(put);
    model->Execute(DebugCommand::StepOut);
    ASSERT_TRUE(view.disassembly) << view.status;
    EXPECT_NE(view.lines[view.currentLine].find("pop 0x3B"), std::string::npos);
    std::vector<std::string> rows = view.lines;
    const int first = view.currentLine;
    model->Execute(DebugCommand::StepInto);
    EXPECT_EQ(view.lines, rows);
    EXPECT_EQ(view.currentLine, first + 1);
    // The RET leaves the rows: they are laid out afresh around the PC.
    model->Execute(DebugCommand::StepInto);
    ASSERT_TRUE(view.disassembly);
    EXPECT_NE(view.lines, rows);
    rows = view.lines;
    model->Execute(DebugCommand::StepInto);  // an SJMP forward, among the rows
    EXPECT_EQ(view.lines, rows);
    model->Execute(DebugCommand::StepOver);
    EXPECT_EQ(view.sourceTitle, "stepping.c") << view.status;
    EXPECT_EQ(view.currentLine, LineOf(view, "result = fact(4);")) << view.status;
}

}  // namespace
}  // namespace korvel::app
