// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger panel's model evaluates and assigns what the console's print
// and set var do, over every kind of variable of an SDCC program written
// into the virtual board by the window's own programming.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/logic/debug_panel_model.h"
#include "tests/app/simulated_board_window.h"
#include "tests/debug/variable_cases.h"

namespace korvel::app {
namespace {

using namespace korvel::variable_cases;

class DebugPanelVariables : public ::testing::Test {
protected:
    void SetUp() override {
        w.Connect();
        w.Flash(std::string(KORVEL_DEBUG_FIXTURES) + "/variables.hex");
        ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionDebugger));
        model = w.ui.DebuggerPanel();
        ASSERT_NE(model, nullptr);
        model->Execute(DebugCommand::Restart);
        const auto& lines = model->View().lines;
        const auto stop = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(kVariablesStop) != std::string::npos;
        });
        ASSERT_NE(stop, lines.end());
        const int line = static_cast<int>(stop - lines.begin());
        model->ToggleBreakpoint(line);
        model->Execute(DebugCommand::Run);
        for (int tick = 0; tick < 200 && model->View().running; ++tick) model->Tick(0.04);
        ASSERT_FALSE(model->View().running);
        ASSERT_EQ(model->View().currentLine, line);
    }

    testing::SimulatedBoardWindow w;
    DebugPanelModel* model = nullptr;
};

TEST_F(DebugPanelVariables, EvaluatesEveryKindOfVariable) {
    for (const PrintCase& c : kPrints) {
        const DebugValue value = model->Evaluate(c.expression, c.format);
        EXPECT_TRUE(value.ok) << c.expression << ": " << value.text;
        EXPECT_EQ(value.text, c.value) << c.expression;
    }
}

TEST_F(DebugPanelVariables, AssignsAndTheViewFollows) {
    for (const AssignCase& c : kAssignments) {
        const DebugValue assigned = model->Assign(c.assignment);
        EXPECT_TRUE(assigned.ok) << c.assignment << ": " << assigned.text;
        EXPECT_EQ(model->Evaluate(c.expression).text, c.value) << c.assignment;
    }
    const auto r7 = std::find_if(model->View().registers.begin(), model->View().registers.end(),
                                 [](const auto& r) { return r.first == "R7"; });
    ASSERT_NE(r7, model->View().registers.end());
    EXPECT_EQ(r7->second, "0x10") << "the registers show set var R7 = 0x10";

    const DebugValue refused = model->Assign("pt = 5");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text.rfind("Нельзя присвоить «5» структуре «pt»", 0), 0) << refused.text;

    ASSERT_TRUE(model->Assign("CFG842 = 0").ok);
    const DebugValue off = model->Evaluate("big_x");
    EXPECT_EQ(off.text, "65535");
    ASSERT_EQ(off.notes.size(), 1u);
    EXPECT_NE(off.notes[0].find("XRAMEN = 0"), std::string::npos) << off.notes[0];
}

}  // namespace
}  // namespace korvel::app
