// SPDX-License-Identifier: GPL-3.0-or-later
// The window at start, its log line, the About box and the close question.
#include <gtest/gtest.h>

#include <sstream>

#include "app/headless/headless_window.h"

namespace korvel::app {
namespace {

// Checks the headless window with no board attached: its state at start, the form of its log
// lines, the About box, and how closing and shortcuts behave. Each test makes its own window, so
// nothing carries over between them. A running operation is imitated by showing the progress bar
// or disabling a menu through the Ui, and answers to questions are queued before the call that
// asks them. The results are then read from the recorded boxes, captions and form fields.
std::vector<Cid> Checked(const HeadlessUi& ui, Cid parent) {
    std::vector<Cid> checked;
    for (Cid child : ui.Menu(parent).children)
        if (ui.Menu(child).checked) checked.push_back(child);
    return checked;
}

TEST(WindowStart, DisconnectedWithTheFormsInitialState) {
    HeadlessWindow window;
    const HeadlessUi& ui = window.Ui();
    const TKorvelClass& form = window.Form();

    EXPECT_EQ(form.Device, nullptr);
    EXPECT_EQ(form.BaudRate, 9600);
    EXPECT_FALSE(form.AbortRequested);

    EXPECT_TRUE(ui.LogLines().empty());
    EXPECT_EQ(ui.Panel(0), "Нет подключения");
    EXPECT_EQ(ui.Panel(1), "Скорость: 9600 бит/с");
    EXPECT_EQ(ui.Panel(2), "");

    // These commands act on a connected board, so they start disabled; connecting is the one left
    // open below.
    for (Cid command : {Cid::MenuItemConnectionDisconnect, Cid::MenuItemOperationReset, Cid::MenuItemOperationChipErase,
                        Cid::MenuItemOperationFlash})
        EXPECT_FALSE(ui.MenuEnabled(command)) << static_cast<int>(command);
    EXPECT_TRUE(ui.MenuEnabled(Cid::MenuItemConnectionConnect));
    // A placeholder entry, which also serves the tests below: it stays until the "Подключение"
    // handler rebuilds this list.
    EXPECT_EQ(ui.ChildCaptions(Cid::MenuItemConnectionConnect), std::vector<std::string>{"Нет стендов"});
    EXPECT_FALSE(ui.ControlEnabled(Cid::ButtonSerialSend));
    EXPECT_TRUE(ui.ControlEnabled(Cid::EditSerialMessage));
    EXPECT_FALSE(ui.ControlVisible(Cid::ProgressBarFlash));
    EXPECT_FALSE(ui.ControlVisible(Cid::ButtonCancelFlashing));
    EXPECT_FALSE(ui.TimerRunning());

    EXPECT_EQ(ui.ChildCaptions(Cid::KVMainMenu),
              (std::vector<std::string>{"Подключение", "Операции", "Терминал", "Помощь"}));
    EXPECT_EQ(ui.ChildCaptions(Cid::MenuItemConnectionUARTSpeed),
              (std::vector<std::string>{"300", "600", "1200", "1800", "2400", "4800", "7200", "9600", "14400", "19200",
                                        "38400", "57600", "115200", "128000", "230400", "460800", "-", "Задать..."}));
    for (Cid item : ui.Menu(Cid::MenuItemConnectionUARTSpeed).children) {
        // Items without autoCheck are passed over, so the rule that hint equals caption is held
        // only for those that can carry a mark.
        if (ui.Menu(item).autoCheck) {
            EXPECT_EQ(ui.MenuHint(item), ui.MenuCaption(item));
        }
    }
    // Comparing the whole list, not one item, also fails when a second item in the group is
    // marked.
    EXPECT_EQ(Checked(ui, Cid::MenuItemConnectionUARTSpeed), std::vector<Cid>{Cid::N96001});
    EXPECT_EQ(Checked(ui, Cid::MenuItemTerminalMode), std::vector<Cid>{Cid::MenuItemTerminalModeText});
    EXPECT_EQ(Checked(ui, Cid::MenuItemTerminalCharset), std::vector<Cid>{Cid::MenuItemTerminalCharsetCP2511});
    EXPECT_TRUE(ui.MenuChecked(Cid::MenuItemTerminalAutoScroll));
    EXPECT_EQ(ui.ChildCaptions(Cid::MenuItemOperations),
              (std::vector<std::string>{"Сброс", "Очистка FLASH", "Прошивка", "Быстрая прошивка"}));
    // Fast flashing can be checked by the user but starts off.
    EXPECT_FALSE(ui.MenuChecked(Cid::MenuItemOperationFastFlash));
    EXPECT_TRUE(ui.Menu(Cid::MenuItemOperationFastFlash).autoCheck);
}

TEST(WindowLog, StampedLineWithTheMessageTakenLiterally) {
    HeadlessWindow window;
    // The separator is read once, when the window is made.
    window.Ui().timeSeparator = ".";
    // The percent signs must come out unchanged, so the message is never used as a format. The
    // stamp still has colons although the separator was changed just above.
    window.Form().LogMessage("100% %s %d");
    // The length is given so that the NUL lies inside the string; the logged message ends there,
    // at "ab".
    window.Form().LogMessage(std::string("ab\0cd", 5));
    // An empty message still makes a line, with the stamp alone.
    window.Form().LogMessage("");
    EXPECT_EQ(window.Ui().LogLines(),
              (std::vector<std::string>{"[2015-03-07 14:05:09.042]: 100% %s %d", "[2015-03-07 14:05:09.042]: ab",
                                        "[2015-03-07 14:05:09.042]: "}));
}

TEST(WindowAbout, TenLinesWithTheProjectsOwnNotice) {
    HeadlessWindow window;
    ASSERT_TRUE(window.PressShortcut("F1"));
    ASSERT_EQ(window.Ui().Boxes().size(), 1u);
    const auto& box = window.Ui().Boxes()[0];
    EXPECT_EQ(box.kind, HeadlessUi::BoxKind::Information);
    EXPECT_EQ(box.caption, "Информация о программе");

    std::vector<std::string> lines;
    std::istringstream text(box.text);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u);
    // getline gives no extra empty line for a final line feed, so the count of ten cannot show
    // whether it is there; this check does.
    EXPECT_EQ(box.text.back(), '\n');
    EXPECT_EQ(lines[0], "Korvel v2.0");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Утилита для программирования лабораторных стендов");
    EXPECT_EQ(lines[3], "на базе микроконтроллера ADuC842.");
    EXPECT_EQ(lines[4], "");
    EXPECT_NE(lines[5].find("Korvel"), std::string::npos);
    EXPECT_NE(lines[6].find("Korvel"), std::string::npos);
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Замечания и пожелания направляйте по:");
    // Searching backwards from position 0 can match only at the start, so this tests that the line
    // begins with two blanks.
    EXPECT_EQ(lines[9].rfind("  ", 0), 0u);
    EXPECT_NE(lines[9].find('@'), std::string::npos);
}

TEST(WindowClose, AsksOnlyWhileAnOperationShowsItsProgress) {
    {
        HeadlessWindow idle;
        EXPECT_TRUE(idle.Close());
        EXPECT_TRUE(idle.Ui().Boxes().empty());
        EXPECT_FALSE(idle.Form().AbortRequested);
    }
    HeadlessWindow busy;
    // Close goes by the visible progress bar, so showing it is enough to imitate an operation.
    busy.Ui().SetControlVisible(Cid::ProgressBarFlash, true);

    // Answering no keeps the window open and must not ask the operation to stop.
    busy.Ui().questionAnswers = {false};
    EXPECT_FALSE(busy.Close());
    EXPECT_FALSE(busy.Form().AbortRequested);
    ASSERT_EQ(busy.Ui().Boxes().size(), 1u);
    EXPECT_EQ(busy.Ui().Boxes()[0].kind, HeadlessUi::BoxKind::Question);
    EXPECT_EQ(busy.Ui().Boxes()[0].caption, "Внимание!");
    EXPECT_EQ(busy.Ui().Boxes()[0].text, "Завершение работы программы прервёт прошивку контроллера. Продолжить?");

    // Answering yes closes the window and also sets AbortRequested.
    busy.Ui().questionAnswers = {true};
    EXPECT_TRUE(busy.Close());
    EXPECT_TRUE(busy.Form().AbortRequested);
}

TEST(WindowClose, AltF4DuringAnOperationDoesNothing) {
    // Locked as an operation locks it: the menus disabled, the progress shown.
    HeadlessWindow busy;
    busy.Ui().SetMenuEnabled(Cid::MenuItemConnection, false);
    busy.Ui().SetControlVisible(Cid::ProgressBarFlash, true);
    // A yes is prepared so that a question asked by mistake would close the window and set the
    // abort flag, failing the checks below.
    busy.Ui().questionAnswers = {true};
    EXPECT_TRUE(busy.PressShortcut("Alt+F4"));
    // No question, no close, no abort; the locked menu's handler did not run.
    EXPECT_TRUE(busy.Ui().Boxes().empty());
    EXPECT_FALSE(busy.Closed());
    EXPECT_FALSE(busy.Form().AbortRequested);
    // The placeholder is still there; a run of the menu's handler would have removed it.
    EXPECT_EQ(busy.Ui().ChildCaptions(Cid::MenuItemConnectionConnect), std::vector<std::string>{"Нет стендов"});
}

TEST(WindowShortcuts, ActOnlyUnderEnabledMenusAndRunTheEnclosingHandlersFirst) {
    HeadlessWindow window;
    // Ctrl+R: "Сброс" is disabled while disconnected; the key is still taken.
    EXPECT_TRUE(window.PressShortcut("Ctrl+R"));
    // False means that no item has this key, while a key whose item is disabled returns true and
    // does nothing.
    EXPECT_FALSE(window.PressShortcut("Ctrl+W"));

    // A locked window: Alt+F4 does nothing, not even the menu's handler.
    window.Ui().SetMenuEnabled(Cid::MenuItemConnection, false);
    EXPECT_TRUE(window.PressShortcut("Alt+F4"));
    EXPECT_FALSE(window.Closed());
    EXPECT_EQ(window.Ui().ChildCaptions(Cid::MenuItemConnectionConnect), std::vector<std::string>{"Нет стендов"});

    // Unlocked: the "Подключение" handler rebuilds the device menu, then Exit closes.
    window.Ui().SetMenuEnabled(Cid::MenuItemConnection, true);
    EXPECT_TRUE(window.PressShortcut("Alt+F4"));
    // An empty list proves that the handler ran: it removed the placeholder and found no boards to
    // add. It must run while the window is still open, before Exit closes it.
    EXPECT_TRUE(window.Ui().ChildCaptions(Cid::MenuItemConnectionConnect).empty());
    EXPECT_TRUE(window.Closed());
}

}  // namespace
}  // namespace korvel::app
