// SPDX-License-Identifier: GPL-3.0-or-later
// The UART speed: the sixteen fixed items and the typed speed.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "tests/app/window_with_boards.h"

namespace korvel::app::testing {
namespace {

// Drives the speed menu of a headless window and checks that the current speed, the menu marks,
// status panel 1 and the device agree afterwards. The helper here gathers the marked speed items,
// so a test can compare the whole set and catch a stale second mark. Tests that need a device
// connect through the fixture, then read back the speeds sent to the scripted board. The
// table-driven cases run without a device and start from a prepared state, an unmarked 9600, so
// that applying the same speed again still shows.
std::vector<Cid> CheckedSpeeds(const HeadlessUi& ui) {
    std::vector<Cid> checked;
    for (Cid item : ui.Menu(Cid::MenuItemConnectionUARTSpeed).children)
        if (ui.MenuChecked(item)) checked.push_back(item);
    return checked;
}

class Speed : public WindowWithBoards {
protected:
    // The board must be added before device 0 is chosen. Calls made while connecting are cleared,
    // so later checks see only what the test itself caused; the window's log is not cleared and
    // keeps its connect line. EXPECT is used because gtest's ASSERT macros cannot stand in a
    // function that returns a value.
    std::shared_ptr<DoubleDevice> Connect() {
        auto board = AddBoard("A1", "Board");
        EXPECT_TRUE(window.ChooseDevice(0));
        board->ClearCalls();
        return board;
    }

    // Keeps the order of the calls and any repeats, so comparing with a one-element list also
    // proves that the speed was sent exactly once.
    std::vector<uint32_t> SpeedCalls(const DoubleDevice& board) {
        std::vector<uint32_t> speeds;
        for (const auto& call : board.Calls())
            if (call.op == Op::SetBaudRate) speeds.push_back(call.args.at(0));
        return speeds;
    }
};

TEST_F(Speed, FixedItemWithoutDeviceChangesSpeedMarkAndPanel) {
    ASSERT_TRUE(window.Choose(Cid::N1152001));
    EXPECT_EQ(window.Form().BaudRate, 115200);
    EXPECT_EQ(ui.Panel(1), "Скорость: 115200 бит/с");
    EXPECT_EQ(CheckedSpeeds(ui), std::vector<Cid>{Cid::N1152001});
    EXPECT_TRUE(ui.LogLines().empty());

    // Choosing the marked item again unmarks it; the speed is applied again.
    ASSERT_TRUE(window.Choose(Cid::N1152001));
    EXPECT_TRUE(CheckedSpeeds(ui).empty());
    EXPECT_EQ(window.Form().BaudRate, 115200);
}

TEST_F(Speed, FixedItemWhileConnectedTellsTheDeviceAndLogsItsRefusal) {
    auto board = Connect();
    ASSERT_TRUE(window.Choose(Cid::N192001));
    EXPECT_EQ(SpeedCalls(*board), std::vector<uint32_t>{19200});
    EXPECT_EQ(ui.LogLines().size(), 1u);  // only the connect line

    // The failure is set after the first change has succeeded, so the refusal must be the second
    // log line, at index 1.
    board->FailCall(Op::SetBaudRate, FT_INVALID_BAUD_RATE);
    ASSERT_TRUE(window.Choose(Cid::N4608001));
    // The new speed stands although the device refused it.
    EXPECT_EQ(window.Form().BaudRate, 460800);
    EXPECT_EQ(ui.Panel(1), "Скорость: 460800 бит/с");
    ASSERT_EQ(ui.LogLines().size(), 2u);
    EXPECT_EQ(ui.LogLines()[1],
              "[2015-03-07 14:05:09.042]: Ошибка при установки скорости (status=7): FT_INVALID_BAUD_RATE.");
}

struct TypedCase {
    // gtest finds this by argument-dependent lookup and names a failing case by its typed text.
    // The quotes make blanks visible, as in "19200 ".
    friend void PrintTo(const TypedCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

    const char* typed;
    int32_t speed;  // BaudRate afterwards
    Cid marked;     // the only marked item afterwards, or None
    // Needed beside `marked`, because None alone is ambiguous: "250000" is applied but matches no
    // fixed item, while "75" is rejected and leaves the marks empty.
    bool applied;   // the panel and the marks were set afresh
};

// Only the parameter interface is added, since the gtest base class already comes through Speed.
class TypedSpeed : public Speed, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedSpeed, ReadAsAnIntegerAndAcceptedWithinRange) {
    const TypedCase& c = GetParam();
    // Start from an unmarked 9600, so that a re-application shows in the marks.
    ASSERT_TRUE(window.Choose(Cid::N96001));
    ASSERT_TRUE(CheckedSpeeds(ui).empty());
    // A speed that is applied rewrites the panel.
    ui.SetPanelText(1, "-");

    ui.queryAnswers = {std::string(c.typed)};
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionUARTSpeedCustom));
    ASSERT_EQ(ui.Queries().size(), 1u);
    EXPECT_EQ(ui.Queries()[0].caption, "Скорость");
    EXPECT_EQ(ui.Queries()[0].prompt, "Введите скорость UART");
    EXPECT_EQ(ui.Queries()[0].initial, "9600");

    EXPECT_EQ(window.Form().BaudRate, c.speed);
    // The "-" placed earlier survives only if the typed speed was not applied.
    EXPECT_EQ(ui.Panel(1), c.applied ? "Скорость: " + std::to_string(c.speed) + " бит/с" : "-");
    const auto checked = CheckedSpeeds(ui);
    const std::vector<Cid> expected = c.marked == Cid::None ? std::vector<Cid>{} : std::vector<Cid>{c.marked};
    EXPECT_EQ(checked, expected);
    EXPECT_TRUE(ui.LogLines().empty());
}

// The accepted range is 76 to 1048575, with both neighbours rejected. Hexadecimal needs a prefix:
// $4B00 is 4*4096 + 11*256 = 19200, but a bare 4B00 is not an integer. Leading spaces pass; a
// trailing space or a leading tab does not. 2147483648 does not fit in 32 signed bits and so
// counts as not an integer, which re-marks 9600, whereas 2147483647 is read, found out of range
// and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Typed, TypedSpeed,
    ::testing::Values(TypedCase{"19200", 19200, Cid::N192001, true}, TypedCase{"250000", 250000, Cid::None, true},
                      TypedCase{"76", 76, Cid::None, true}, TypedCase{"1048575", 1048575, Cid::None, true},
                      TypedCase{"75", 9600, Cid::None, false}, TypedCase{"1048576", 9600, Cid::None, false},
                      TypedCase{"-19200", 9600, Cid::None, false}, TypedCase{"0", 9600, Cid::None, false},
                      TypedCase{"$4B00", 19200, Cid::N192001, true}, TypedCase{"0x4B00", 19200, Cid::N192001, true},
                      TypedCase{"0X4b00", 19200, Cid::N192001, true}, TypedCase{"x4B00", 19200, Cid::N192001, true},
                      TypedCase{"X4B00", 19200, Cid::N192001, true}, TypedCase{"+$4B00", 19200, Cid::N192001, true},
                      TypedCase{"   115200", 115200, Cid::N1152001, true}, TypedCase{"+300", 300, Cid::N42341, true},
                      TypedCase{"000460800", 460800, Cid::N4608001, true},
                      // Not integers: the current speed is applied again and the marks recomputed.
                      TypedCase{"abc", 9600, Cid::N96001, true}, TypedCase{"19200 ", 9600, Cid::N96001, true},
                      TypedCase{"", 9600, Cid::N96001, true}, TypedCase{" ", 9600, Cid::N96001, true},
                      TypedCase{"0x", 9600, Cid::N96001, true}, TypedCase{"$", 9600, Cid::N96001, true},
                      TypedCase{"-", 9600, Cid::N96001, true}, TypedCase{"19 200", 9600, Cid::N96001, true},
                      TypedCase{"4B00", 9600, Cid::N96001, true}, TypedCase{"$4G00", 9600, Cid::N96001, true},
                      TypedCase{"0x0x10", 9600, Cid::N96001, true}, TypedCase{"\t19200", 9600, Cid::N96001, true},
                      TypedCase{"2147483648", 9600, Cid::N96001, true}, TypedCase{"$80000000", 9600, Cid::N96001, true},
                      TypedCase{"99999999999999999999", 9600, Cid::N96001, true},
                      // In the signed range, but out of the accepted one.
                      TypedCase{"2147483647", 9600, Cid::None, false}, TypedCase{"-2147483648", 9600, Cid::None, false},
                      TypedCase{"$7FFFFFFF", 9600, Cid::None, false}));

// The cancelled half runs before connecting and relies on the initial marked 9600, which a
// re-application or a toggle would disturb.
TEST_F(Speed, TypedSpeedCancelledChangesNothingAndAppliesToTheDevice) {
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionUARTSpeedCustom));  // no answer: cancelled
    EXPECT_EQ(window.Form().BaudRate, 9600);
    EXPECT_EQ(CheckedSpeeds(ui), std::vector<Cid>{Cid::N96001});

    auto board = Connect();
    ui.queryAnswers = {std::string("250000")};
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionUARTSpeedCustom));
    EXPECT_EQ(ui.Queries().back().initial, "9600");
    // One entry only: the calls made while connecting were cleared, and the typed speed is sent
    // once.
    EXPECT_EQ(SpeedCalls(*board), std::vector<uint32_t>{250000});
}

}  // namespace
}  // namespace korvel::app::testing
