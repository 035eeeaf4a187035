// SPDX-License-Identifier: GPL-3.0-or-later
// Sending from the edit: what reaches the simulated board's chip, what comes
// back as its echo, what the log says and what stays in the edit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/app/terminal_fixtures.h"
#include "text/cp1251.h"
#include "text/format.h"

namespace korvel::app::testing {
namespace {

// Sends text through the edit by button or Enter and follows it to its ends: the bytes at the
// board, the log, the text left in the edit and the terminal pane. The table cases and the Enter
// test use the simulated board; the last two tests use a board whose write can be made to fail. In
// a case, an empty reachesBoard also marks a send that must leave the edit as typed. The echo
// reaches the pane only on a Tick, so the pane is checked once before it and once after.
struct SendCase {
    const char* name;
    bool binary;
    bool cp866;
    std::string typed;                               // UTF-8, as in the edit
    std::string reachesBoard;                        // bytes; empty: nothing is sent
    std::optional<std::string> logged;               // the one log line, if any
    std::optional<std::string> echo = std::nullopt;  // UTF-8; by default the bytes sent, shown by the mode
};

class TerminalSend : public TerminalWithSimulatedBoard, public ::testing::WithParamInterface<SendCase> {};

TEST_P(TerminalSend, PutsTheTypedBytesOnTheLine) {
    const SendCase& c = GetParam();
    Connect(115200);
    ASSERT_NO_FATAL_FAILURE(ChooseMarks(window, c.binary, c.cp866));
    // Counted after Connect, which logs a line of its own; only what the send adds is compared.
    const size_t logBefore = ui.LogLines().size();
    ui.SetEditText(c.typed);

    // True for the refused cases too, so it says nothing about whether bytes went out.
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));

    EXPECT_EQ(SentToBoard(), c.reachesBoard);
    const std::vector<std::string> added = LogMessages(ui, logBefore);
    EXPECT_EQ(added, c.logged ? std::vector<std::string>{*c.logged} : std::vector<std::string>{});
    // Success empties the edit; anything else leaves the text for another try.
    EXPECT_EQ(ui.EditText(), c.reachesBoard.empty() ? c.typed : "");

    // The firmware echoes; the window itself never does.
    EXPECT_EQ(ui.TerminalText(), "");
    window.Tick();
    // The default echo is derived from the bytes sent. Binary shows each as two lower-case digits
    // and a blank: 0A FF becomes "0a ff ". The loop variable is unsigned because a negative char
    // would be widened with its sign and print as ffffffff.
    std::string echo;
    if (c.echo)
        echo = *c.echo;
    else if (c.binary)
        for (unsigned char b : c.reachesBoard) echo += korvel::text::Format("%02x ", b);
    else
        echo = korvel::text::Cp1251ToUtf8(c.reachesBoard);
    EXPECT_EQ(ui.TerminalText(), echo);
}

// The %d takes the number of hex digits found, not of characters typed: "0x12" holds 0, 1 and 2,
// so 3; "hello" holds only e, so 1.
const std::string kOdd = "Ошибка: введено нечётное количество шестнадцатеричных символов (%d).";

// In binary mode characters that are not hex digits are dropped before pairing: "de,ад,AD" leaves
// deAD, two bytes. "xyz ghij" leaves none, an even count, so nothing is sent and nothing logged.
// The NUL case needs a counted string, as a plain literal would end at the NUL and read as
// "nothing sent". Ёж goes out as A8 E6, which CP866 shows as иц.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalSend,
    ::testing::Values(
        SendCase{"TextWithLineFeed", false, false, "AT", "AT\n", std::nullopt},
        SendCase{"TextCyrillicAsWindows1251", false, false, "Привет, мир", korvel::text::Utf8ToCp1251("Привет, мир\n"),
                 std::nullopt},
        SendCase{"TextIgnoresCp866Mark", false, true, "Ёж", Bytes({0xA8, 0xE6, 0x0A}), std::nullopt,
                 "иц\n"},  // the echo is read back as CP866
        SendCase{"TextEmptySendsNothing", false, false, "", "", std::nullopt},
        SendCase{"BinaryPairsWithBlanks", true, false, "01 02 0A ff", Bytes({0x01, 0x02, 0x0A, 0xFF}), std::nullopt},
        SendCase{"BinaryRunTogether", true, false, "ABCDEF", Bytes({0xAB, 0xCD, 0xEF}), std::nullopt},
        SendCase{"BinaryNulIsSent", true, false, "00", std::string(1, '\0'), std::nullopt},
        SendCase{"BinaryCommasAndCyrillicDropped", true, false, "de,ад,AD", Bytes({0xDE, 0xAD}), std::nullopt},
        SendCase{"BinaryPrefixMakesOddCount", true, false, "0x12", "", korvel::text::Format(kOdd.c_str(), 3)},
        SendCase{"BinaryOneDigitInAWord", true, false, "hello", "", korvel::text::Format(kOdd.c_str(), 1)},
        SendCase{"BinaryBlanksOnly", true, false, "   ", "", std::nullopt},
        SendCase{"BinaryNoHexLetters", true, false, "xyz ghij", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalWithSimulatedBoard, EnterSendsWithAnyModifiersAndReachesTheEdit) {
    Connect(9600);
    for (ShiftState shift : {ShiftState{}, ShiftState{true, false, false}, ShiftState{false, false, true}}) {
        ui.SetEditText("x");
        EXPECT_EQ(window.KeyDown(kKeyEnter, shift), kKeyEnter);  // not consumed
        EXPECT_EQ(ui.EditText(), "");
    }
    // Another key is passed on in the same way but sends nothing, so the text stays.
    ui.SetEditText("y");
    EXPECT_EQ(window.KeyDown('Y'), 'Y');
    EXPECT_EQ(ui.EditText(), "y");
    EXPECT_EQ(SentToBoard(), "x\nx\nx\n");
}

TEST_F(TerminalWithBoard, EnterDoesNothingWhileTheButtonIsDisabled) {
    // This fixture starts connected, so the test has to disconnect first.
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionDisconnect));
    ASSERT_FALSE(ui.ControlEnabled(Cid::ButtonSerialSend));
    ui.SetEditText("AT");
    EXPECT_EQ(window.KeyDown(kKeyEnter), kKeyEnter);
    // The handler is called directly, past the disabled button, to reach its own behaviour without
    // a device.
    window.Form().ButtonSerialSendClick(Cid::ButtonSerialSend);  // no device: nothing either
    EXPECT_EQ(ui.EditText(), "AT");
    EXPECT_TRUE(board->Written().empty());
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Отключено: Стенд"});
}

TEST_F(TerminalWithBoard, FailedWriteIsLoggedAndKeepsTheText) {
    board->FailCall(Op::Write, FT_IO_ERROR);
    ui.SetEditText("AT");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Ошибка отправки: (status=4): FT_IO_ERROR."});
    EXPECT_EQ(ui.EditText(), "AT");

    // FT_OK lifts the failure. The second click sends the text that was kept, without retyping,
    // and the board holds it once.
    board->FailCall(Op::Write, FT_OK);
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(ui.EditText(), "");
    EXPECT_EQ(board->Written(), std::vector<uint8_t>({'A', 'T', '\n'}));
}

}  // namespace
}  // namespace korvel::app::testing
