// The terminal's session tools against the simulated board's echo firmware:
// line endings on the wire, time stamps, the live log, the history of sent
// lines and sending a file.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "tests/app/terminal_fixtures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "text/format.h"

namespace korvel::app::testing {
namespace {

using korvel::test_support::ReadFile;
using korvel::test_support::TempDir;

// A local time of day, today.
std::chrono::system_clock::time_point LocalTime(int hour, int minute, int second, int ms) {
    // The date comes from the real clock and only the time of day is replaced, so the stamps
    // expected below hold on any day.
    const std::time_t now = std::time(nullptr);
    std::tm local = platform::LocalTime(now);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Makes mktime work out whether summer time applies at the new hour; the flag carried over
    // from the present moment could be wrong on a day when the clocks change.
    local.tm_isdst = -1;
    // mktime knows whole seconds only, so the milliseconds are added afterwards: (10, 0, 1, 5)
    // gives 10:00:01.005.
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(ms);
}

// Base of the log and file tests below: one call for a send with its echo, and a temporary folder
// for each test's files.
class TerminalSession : public TerminalWithSimulatedBoard {
protected:
    // Types `text`, sends it and lets the receive timer take the echo.
    void SendAndTick(const std::string& text) {
        // A failed ASSERT here leaves only this helper; the calling test records the failure and
        // goes on.
        ui.SetEditText(text);
        ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
        window.Tick();
    }

    TempDir dir{"korvel-session-"};
};

// One string serves as both the bytes expected at the board and the text expected in the pane,
// which works because the cases are plain ASCII in text mode.
struct LineEndCase {
    const char* name;
    Cid item;  // chosen in "Конец строки"; None: left as the window starts
    std::string wire;
};

class TerminalLineEnd : public TerminalWithSimulatedBoard, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(TerminalLineEnd, EndsEachTypedLineWithTheMarkedBytes) {
    const LineEndCase& c = GetParam();
    Connect(9600);
    // LfAtStart skips the menu, so it checks the window's initial setting and not the effect of a
    // choice.
    if (c.item != Cid::None) {
        ASSERT_TRUE(window.Choose(c.item));
    }
    ui.SetEditText("AT");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(SentToBoard(), c.wire);
    window.Tick();
    EXPECT_EQ(ui.TerminalText(), c.wire);  // the firmware's echo
}

// "None" and "NoneMarked" differ: the first marks the item that adds no ending and sends bare
// "AT", the second leaves no item marked and still gets a line feed.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalLineEnd,
                         ::testing::Values(LineEndCase{"LfAtStart", Cid::None, "AT\n"},
                                           LineEndCase{"Cr", Cid::MenuItemTerminalLineEndCR, "AT\r"},
                                           LineEndCase{"CrLf", Cid::MenuItemTerminalLineEndCRLF, "AT\r\n"},
                                           LineEndCase{"None", Cid::MenuItemTerminalLineEndNone, "AT"},
                                           // Choosing the marked item leaves none marked: lines end as at start.
                                           LineEndCase{"NoneMarked", Cid::MenuItemTerminalLineEndLF, "AT\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalWithSimulatedBoard, LineEndStartsAtLfAndLeavesBinaryBytesAlone) {
    EXPECT_TRUE(ui.Menu(Cid::MenuItemTerminalLineEndLF).checked);
    for (Cid other :
         {Cid::MenuItemTerminalLineEndCR, Cid::MenuItemTerminalLineEndCRLF, Cid::MenuItemTerminalLineEndNone})
        EXPECT_FALSE(ui.Menu(other).checked) << ComponentName(other);
    Connect(9600);
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLineEndCRLF));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    // 41 and 54 are the ASCII codes of A and T. Exactly "AT" at the board shows that the marked CR
    // LF is added to text only.
    ui.SetEditText("41 54");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(SentToBoard(), "AT");
}

TEST_F(TerminalSession, StampsEachLineAtItsFirstByteAlsoInTheSavedFile) {
    EXPECT_FALSE(ui.Menu(Cid::MenuItemTerminalTimestamps).checked);
    Connect(9600);
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalTimestamps));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLineEndCRLF));
    // The clock stands still until it is set again, so it is set before each send whose echo
    // should carry a new time.
    ui.clock = LocalTime(10, 0, 1, 5);
    SendAndTick("one");
    // With no line ending, "tw" leaves its line open. The "o" sent at 10:00:03 then joins it, and
    // the whole line keeps the stamp of its first byte, 10:00:02.250.
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLineEndNone));
    ui.clock = LocalTime(10, 0, 2, 250);
    SendAndTick("tw");
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLineEndLF));
    ui.clock = LocalTime(10, 0, 3, 0);
    SendAndTick("o");  // the same line goes on: no stamp
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    ui.clock = LocalTime(23, 59, 59, 999);
    SendAndTick("41");
    SendAndTick("42");  // each read on a line of its own
    // Binary echoes contain no line feed of their own, so with stamps on, the pane breaks the line
    // before the second read: "41 ", a line feed, then a new stamp and "42 ".
    const std::string shown = "[10:00:01.005] one\r\n[10:00:02.250] two\n[23:59:59.999] 41 \n[23:59:59.999] 42 ";
    EXPECT_EQ(ui.TerminalText(), shown);

    ui.fileAnswers.push_back((dir.Path() / "stamped.txt").string());
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalSave));
    // Saving turns each line feed into CR LF. A line that already ended in CR LF therefore ends in
    // CR CR LF in the file, while "two" gets a plain CR LF.
    EXPECT_EQ(ReadFile(dir.Path() / "stamped.txt"),
              "[10:00:01.005] one\r\r\n[10:00:02.250] two\r\n[23:59:59.999] 41 \r\n[23:59:59.999] 42 ");

    // A cleared pane starts a line; unstamped text is not touched.
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalClear));
    // Choosing the item a second time unchecks it, so "43" arrives without a stamp.
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalTimestamps));
    SendAndTick("43");
    EXPECT_EQ(ui.TerminalText(), "43 ");
}

// Every test here starts the log through the menu and the save dialog, so a path that cannot be
// opened takes the same route as a good one.
class TerminalLiveLog : public TerminalSession {
protected:
    // Chooses "Записывать в файл..." and answers the dialog with `path`.
    void StartLog(const std::string& path) {
        // The answer must be queued before the item is chosen, because the dialog runs inside that
        // choice.
        ui.fileAnswers.push_back(path);
        ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLiveLog));
        ASSERT_EQ(ui.FileDialogsRun().back(), Cid::KVSaveDialogLiveLog);
    }

    // The folder belongs to the base class, so it already exists when this initializer runs.
    std::string path = (dir.Path() / "live.txt").string();
};

TEST_F(TerminalLiveLog, HoldsWhatWasShownAsItArrivesAndAfterTheWindowIsGone) {
    EXPECT_FALSE(ui.Menu(Cid::MenuItemTerminalLiveLog).checked);
    Connect(9600);
    SendAndTick("before");  // shown before the log starts: not in it
    StartLog(path);
    EXPECT_TRUE(ui.Menu(Cid::MenuItemTerminalLiveLog).checked);
    // Stamps are turned on after the log has started, and they reach the file too: it follows what
    // the pane shows, not the raw bytes received.
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalTimestamps));
    ui.clock = LocalTime(8, 30, 0, 0);
    SendAndTick("Ёж");
    // On the disk while the window still runs, as a save would write it.
    EXPECT_EQ(ReadFile(path), "[08:30:00.000] " + Bytes({0xA8, 0xE6}) + "\r\n");
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    // The byte 0A is written as the digits "0a " and does not end the line. The clock has not
    // moved, so the stamp repeats.
    SendAndTick("0a");
    EXPECT_TRUE(window.Close());  // no save
    window.Destroy();
    EXPECT_EQ(ReadFile(path), "[08:30:00.000] " + Bytes({0xA8, 0xE6}) + "\r\n[08:30:00.000] 0a ");
    // Only the connection is logged; starting a live log and closing the window with it open add
    // no message.
    EXPECT_EQ(LogMessages(ui), std::vector<std::string>{"Подключено: Виртуальный стенд ADuC842"});
}

TEST_F(TerminalLiveLog, UncheckingClosesTheFileAndCancellingLeavesItUnchecked) {
    Connect(9600);
    StartLog(path);
    SendAndTick("one");
    // Unchecking ends the recording only. "two" still reaches the pane, but the file stays at
    // "one".
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLiveLog));  // unchecks
    SendAndTick("two");
    EXPECT_EQ(ReadFile(path), "one\r\n");
    EXPECT_EQ(ui.TerminalText(), "one\ntwo\n");

    // No answer is queued this time, and the item must not stay checked without a file behind it.
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalLiveLog));  // the dialog is cancelled
    EXPECT_FALSE(ui.Menu(Cid::MenuItemTerminalLiveLog).checked);
}

TEST_F(TerminalLiveLog, AFailedWriteIsLoggedOnceAndStopsTheLog) {
    Connect(9600);
    const size_t logBefore = ui.LogLines().size();
    // On Linux this device opens normally but refuses every write for lack of space, so the
    // failure comes with the first echo and not at the dialog.
    StartLog("/dev/full");
    SendAndTick("one");
    // The log has already stopped, so this echo must not produce a second message.
    SendAndTick("two");
    EXPECT_EQ(LogMessages(ui, logBefore),
              std::vector<std::string>{"Ошибка записи в файл '/dev/full': запись в файл остановлена."});
    EXPECT_FALSE(ui.Menu(Cid::MenuItemTerminalLiveLog).checked);
    EXPECT_EQ(ui.TerminalText(), "one\ntwo\n");

    // Here the opening itself fails, which has its own message. The dialog still ran, so the check
    // inside StartLog holds.
    StartLog((dir.Path() / "no-such-folder" / "live.txt").string());
    EXPECT_EQ(LogMessages(ui, logBefore).back(),
              "Не получается открыть файл '" + (dir.Path() / "no-such-folder" / "live.txt").string() + "' для записи.");
    EXPECT_FALSE(ui.Menu(Cid::MenuItemTerminalLiveLog).checked);
}

TEST_F(TerminalSession, UpAndDownWalkTheLinesSentAsAShellDoes) {
    Connect(115200);
    for (const char* line : {"one", "two", "two", "three"}) SendAndTick(line);
    ui.SetEditText("dra");  // typed, not sent
    // Presses a key and returns what the edit then shows. A result of 0 means the window used the
    // key up, unlike Enter, which is passed on.
    const auto press = [&](int key) {
        EXPECT_EQ(window.KeyDown(key), 0);  // kept from the edit
        return ui.EditText();
    };
    EXPECT_EQ(press(kKeyUp), "three");
    EXPECT_EQ(press(kKeyUp), "two");  // sent twice in a row, kept once
    EXPECT_EQ(press(kKeyUp), "one");
    EXPECT_EQ(press(kKeyUp), "one");  // the oldest
    EXPECT_EQ(press(kKeyDown), "two");
    EXPECT_EQ(press(kKeyDown), "three");
    EXPECT_EQ(press(kKeyDown), "dra");  // back to what was typed
    EXPECT_EQ(press(kKeyDown), "dra");

    // A recalled line goes out again and becomes the newest.
    EXPECT_EQ(press(kKeyUp), "three");
    EXPECT_EQ(press(kKeyUp), "two");
    // Sending ends the walk, so the next Up starts from the newest line, now "two", with "three"
    // behind it.
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(press(kKeyUp), "two");
    EXPECT_EQ(press(kKeyUp), "three");
    EXPECT_EQ(SentToBoard(), "one\ntwo\ntwo\nthree\ntwo\n");
}

TEST_F(TerminalSession, HistoryKeepsTheLastFiftyLines) {
    Connect(115200);
    for (int i = 0; i < 55; ++i) SendAndTick(std::to_string(i));
    for (int i = 0; i < 60; ++i) window.KeyDown(kKeyUp);
    EXPECT_EQ(ui.EditText(), "5");
}

// The file holds each byte value once, including NUL, CR and LF, so a text conversion, an added
// line ending or a stop at NUL would change what the board receives.
class TerminalSendFile : public TerminalSession {
protected:
    void SetUp() override {
        // The counter is an int because an eight-bit one could never reach 256 and the loop would
        // not end.
        for (int value = 0; value < 256; ++value) allBytes += static_cast<char>(value);
        korvel::test_support::WriteFile(path, allBytes);
    }

    // Chooses "Отправить файл..." with `file` chosen in the dialog.
    void SendFile(const std::string& file) {
        ui.fileAnswers.push_back(file);
        ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalSendFile));
        ASSERT_EQ(ui.FileDialogsRun().back(), Cid::KVOpenDialogSendFile);
    }

    // Checks both states with one flag: while locked, the menus and edit controls are off and the
    // cancel button shows. The timer must run either way, since Tick both moves the file along and
    // takes the echo.
    void ExpectLocked(bool locked) {
        for (Cid menu : {Cid::MenuItemConnection, Cid::MenuItemOperations, Cid::MenuItemTerminal, Cid::MenuItemHelp})
            EXPECT_EQ(ui.MenuEnabled(menu), !locked) << ComponentName(menu);
        for (Cid control : {Cid::ButtonSerialSend, Cid::EditSerialMessage})
            EXPECT_EQ(ui.ControlEnabled(control), !locked) << ComponentName(control);
        EXPECT_EQ(ui.ControlVisible(Cid::ButtonCancelFlashing), locked);
        EXPECT_TRUE(ui.TimerRunning());
    }

    std::string path = (dir.Path() / "all.bin").string();
    std::string allBytes;
};

TEST_F(TerminalSendFile, SendsEveryByteValueUnchangedInPiecesWithProgress) {
    EXPECT_FALSE(ui.MenuEnabled(Cid::MenuItemTerminalSendFile));  // not before a connect
    Connect(9600);
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    SendFile(path);
    ExpectLocked(true);
    EXPECT_EQ(ui.Panel(2), "Отправка файла: 0%");
    std::vector<std::string> panels;
    // The cancel button disappears when the sending ends. The limit of 100 keeps a stalled send
    // from looping forever; 256 bytes at 19 a tick need 14.
    for (int tick = 0; tick < 100 && ui.ControlVisible(Cid::ButtonCancelFlashing); ++tick) {
        window.Tick();
        panels.push_back(ui.Panel(2));
    }
    ExpectLocked(false);
    EXPECT_EQ(ui.Panel(2), "");
    EXPECT_GT(panels.size(), 5u);                // pieces, not the whole file at once
    // 19 of 256 bytes is 7.4 percent, shown without the fraction.
    EXPECT_EQ(panels[0], "Отправка файла: 7%");  // 19 bytes a tick at 9600 bit/s
    EXPECT_EQ(SentToBoard(), allBytes);
    // The firmware's echo, shown as it came back.
    window.Tick();
    // Stamps are off, so the separate reads run together on one line, unlike the stamped binary
    // reads above.
    std::string echo;
    for (unsigned char b : allBytes) echo += korvel::text::Format("%02x ", b);
    EXPECT_EQ(ui.TerminalText(), echo);
    EXPECT_EQ(LogMessages(ui).back(), "Файл отправлен: " + path);
}

TEST_F(TerminalSendFile, CancelStopsTheSendingAndAnUnreadableFileSendsNothing) {
    Connect(9600);
    SendFile(path);
    window.Tick();
    window.Tick();
    // Two ticks have sent 2 x 19 = 38 bytes. The tick after the click must add none, and by then
    // the controls are unlocked again.
    ASSERT_TRUE(window.Click(Cid::ButtonCancelFlashing));
    window.Tick();
    ExpectLocked(false);
    EXPECT_EQ(SentToBoard(), allBytes.substr(0, 38));
    EXPECT_EQ(LogMessages(ui).back(), "Отправка файла прервана: " + path);

    const std::string missing = (dir.Path() / "missing.bin").string();
    // The file is opened as soon as it is chosen, so the failure is logged and the window is
    // unlocked without a tick.
    SendFile(missing);
    ExpectLocked(false);
    EXPECT_EQ(LogMessages(ui).back(), "Не получается открыть файл '" + missing + "'.");
}

}  // namespace
}  // namespace korvel::app::testing
