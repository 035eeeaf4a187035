// The terminal's session tools against the simulated board's echo firmware:
// line endings on the wire, time stamps, the live log, the history of sent
// lines and sending a file.
#include <gtest/gtest.h>

#include <string>

#include "terminal_fixtures.h"

namespace korvel::app::testing {
namespace {

struct LineEndCase {
    const char* name;
    Cid item;  // chosen in "Конец строки"; None: left as the window starts
    std::string wire;
};

class TerminalLineEnd : public TerminalWithSimulatedBoard, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(TerminalLineEnd, EndsEachTypedLineWithTheMarkedBytes) {
    const LineEndCase& c = GetParam();
    Connect(9600);
    if (c.item != Cid::None) {
        ASSERT_TRUE(window.Choose(c.item));
    }
    ui.SetEditText("AT");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(SentToBoard(), c.wire);
    window.Tick();
    EXPECT_EQ(ui.TerminalText(), c.wire);  // the firmware's echo
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalLineEnd,
    ::testing::Values(LineEndCase{"LfAtStart", Cid::None, "AT\n"},
                      LineEndCase{"Cr", Cid::MenuItemTerminalLineEndCR, "AT\r"},
                      LineEndCase{"CrLf", Cid::MenuItemTerminalLineEndCRLF, "AT\r\n"},
                      LineEndCase{"None", Cid::MenuItemTerminalLineEndNone, "AT"},
                      // Choosing the marked item leaves none marked: lines end as at start.
                      LineEndCase{"NoneMarked", Cid::MenuItemTerminalLineEndLF, "AT\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalWithSimulatedBoard, LineEndStartsAtLfAndLeavesBinaryBytesAlone) {
    EXPECT_TRUE(ui.Menu(Cid::MenuItemTerminalLineEndLF).checked);
    for (Cid other : {Cid::MenuItemTerminalLineEndCR, Cid::MenuItemTerminalLineEndCRLF,
                      Cid::MenuItemTerminalLineEndNone})
        EXPECT_FALSE(ui.Menu(other).checked) << ComponentName(other);
    Connect(9600);
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLineEndCRLF));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    ui.SetEditText("41 54");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(SentToBoard(), "AT");
}

}  // namespace
}  // namespace korvel::app::testing
