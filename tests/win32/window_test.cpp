// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 binding's own behaviour, driven through the binding: its menus
// mirror the menu model and carry the user's commands to the logic, its
// shortcut keys, the terminal pane under a long stream from the virtual board
// and under the user's keys, clicks, wheel and context menu, the close question
// during a programming run, and the virtual board's panel.
// What the logic decides is tested with the headless binding.
#include <gtest/gtest.h>
// windows.h before the headers that build on it.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/sim_panel.h"
#include "app/win32/terminal_pane.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "platform/guide_place.h"
#include "platform/path.h"
#include "sim/backend/sim_backend.h"
#include "sim/backend/sim_controls.h"
#include "sim/board/board.h"
#include "tests/support/hex_line.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/window_driver.h"

namespace korvel::app::win32::testing {
namespace {

constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED;

TEST(Win32Window, MenuBarMirrorsTheModelAndCarriesCommands) {
    WindowDriver d;
    HMENU bar = GetMenu(d.Handle());
    ASSERT_EQ(GetMenuItemCount(bar), 4);
    // With their access keys, as Alt and the letter open them.
    const wchar_t* tops[] = {L"&Подключение", L"&Операции", L"&Терминал", L"По&мощь"};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(bar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, tops[i]);
    }

    struct Case {
        Cid item;
        const wchar_t* text;
        UINT state;
    };
    const Case initial[] = {
        {Cid::MenuItemOperationReset, L"&Сброс\tCtrl+R", MFS_DISABLED},
        {Cid::MenuItemOperationChipErase, L"&Очистка FLASH\tCtrl+E", MFS_DISABLED},
        {Cid::MenuItemOperationFlash, L"&Прошивка\tCtrl+F", MFS_DISABLED},
        {Cid::MenuItemOperationFastFlash, L"&Быстрая прошивка", 0},
        {Cid::MenuItemConnectionDisconnect, L"&Отключиться", MFS_DISABLED},
        {Cid::MenuItemConnectionExit, L"&Выход\tAlt+F4", 0},
        {Cid::N96001, L"9600", MF_CHECKED},
        {Cid::N192001, L"19200", 0},
        {Cid::MenuItemTerminalModeText, L"&Текстовый", MF_CHECKED},
        {Cid::MenuItemTerminalAutoScroll, L"&Автоскроллинг\tCtrl+L", MF_CHECKED},
        {Cid::MenuItemTerminalLineEndLF, L"&LF", MF_CHECKED},
        {Cid::MenuItemTerminalTimestamps, L"&Метки времени", 0},
        {Cid::MenuItemTerminalSendFile, L"Отправить &файл...", MFS_DISABLED},
        {Cid::N15, L"&О программе\tF1", 0},
    };
    for (const Case& c : initial) {
        EXPECT_EQ(d.MenuText(c.item), c.text) << ComponentName(c.item);
        EXPECT_EQ(d.MenuState(c.item) & kStateMask, c.state) << ComponentName(c.item);
    }
    // Radio items carry the round mark.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(d.window.Menus().PopupOf(Cid::MenuItemConnectionUARTSpeed),
                     static_cast<UINT>(d.window.Menus().CommandOf(Cid::N192001)), FALSE, &info);
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);

    // A speed item moves the radio mark and reaches the status bar.
    d.Choose(Cid::N192001);
    EXPECT_EQ(d.PanelText(1), L"Скорость: 19200 бит/с");
    EXPECT_EQ(d.MenuState(Cid::N192001) & MF_CHECKED, UINT(MF_CHECKED));
    EXPECT_EQ(d.MenuState(Cid::N96001) & MF_CHECKED, 0u);
    // Choosing the checked mode item again leaves its group without a mark.
    d.Choose(Cid::MenuItemTerminalModeText);
    EXPECT_EQ(d.MenuState(Cid::MenuItemTerminalModeText) & MF_CHECKED, 0u);
    EXPECT_EQ(d.MenuState(Cid::MenuItemTerminalModeBinary) & MF_CHECKED, 0u);
    // A disabled item cannot be chosen, even by a command that names it.
    const std::wstring log = d.LogText();
    d.Choose(Cid::MenuItemOperationReset);
    EXPECT_EQ(d.LogText(), log);
}

TEST(Win32Window, TheGuideItemFollowsAboutAndOpensTheGuideFound) {
    WindowDriver d;
    HMENU help = d.window.Menus().PopupOf(Cid::MenuItemHelp);
    ASSERT_EQ(GetMenuItemCount(help), 2);
    // As the menu holds them, each with its access key marked.
    const wchar_t* captions[] = {L"&О программе\tF1", L"&Руководство пользователя\tShift+F1"};
    for (int i = 0; i < 2; ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(help, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, captions[i]);
    }

    test_support::TempDir dir("korvel-guide-");
    const std::filesystem::path guide = dir.Path() / "Руководство" / "index.html";
    std::filesystem::create_directories(guide.parent_path());
    std::ofstream(guide) << "<!DOCTYPE html>\n";
    d.window.Form().FindGuide = [&] { return platform::FindGuideAmong({dir.Path() / "missing.html", guide}); };
    // The shell's own call would start a browser: the opener records it instead.
    std::vector<std::string> opened;
    d.window.Ui().SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    d.Choose(Cid::MenuItemHelpGuide);
    EXPECT_EQ(opened, std::vector<std::string>{platform::PathToUtf8(guide)});
    // Shift+F1 opens it too.
    EXPECT_TRUE(d.PressKey(VK_F1, false, false, true));
    EXPECT_EQ(opened, (std::vector<std::string>{platform::PathToUtf8(guide), platform::PathToUtf8(guide)}));
}

TEST(Win32Window, ShortcutKeysActOnlyWhileTheirItemIsEnabled) {
    WindowDriver d;
    SetFocus(d.window.Control(Cid::EditSerialMessage));
    // Ctrl+L flips the auto-scroll mark, from the edit as from anywhere.
    EXPECT_TRUE(d.PressKey('L', true));
    EXPECT_EQ(d.MenuState(Cid::MenuItemTerminalAutoScroll) & MF_CHECKED, 0u);
    EXPECT_TRUE(d.PressKey('L', true));
    EXPECT_EQ(d.MenuState(Cid::MenuItemTerminalAutoScroll) & MF_CHECKED, UINT(MF_CHECKED));
    // Ctrl+R while disconnected: taken, and nothing happens.
    const std::wstring log = d.LogText();
    EXPECT_TRUE(d.PressKey('R', true));
    EXPECT_EQ(d.LogText(), log);
}

TEST(Win32Window, TerminalPaneKeepsUpWithALongStreamAndPaintsOnlyTheRowsInSight) {
    Simulator simulator(sim::TimingMode::RealTime);
    WindowDriver d;
    d.Choose(Cid::N4608001);
    d.window.Form().SetSimulator(simulator.controls);
    ASSERT_TRUE(d.ConnectTo(sim::kSimulatorSerial));
    sim::BoardFaults faults;
    faults.chatteringFirmware = true;
    simulator.board->SetFaults(faults);
    TerminalPane& pane = d.window.Terminal();

    // "0123456789" back to back: every row full, the end always in sight.
    ASSERT_TRUE(d.PumpUntil([&] { return pane.RowCount() > 2000; }, 60));
    UpdateWindow(pane.Handle());
    EXPECT_EQ(pane.FirstVisibleRow(), pane.RowCount() - pane.VisibleRows());
    EXPECT_LE(pane.RowsPainted(), pane.VisibleRows() + 1);
    EXPECT_GE(pane.RowsPainted(), pane.VisibleRows());
    const std::int64_t length = pane.Store().Length();
    for (std::int64_t i = 0; i < length; i += 997) EXPECT_EQ(pane.Store().At(i), u'0' + i % 10) << i;

    // Without auto-scroll the rows in sight stay while the text grows.
    d.Choose(Cid::MenuItemTerminalAutoScroll);
    const std::int64_t top = pane.FirstVisibleRow();
    const std::int64_t rows = pane.RowCount();
    ASSERT_TRUE(d.PumpUntil([&] { return pane.RowCount() > rows + 100; }, 60));
    EXPECT_EQ(pane.FirstVisibleRow(), top);

    // A selection goes to the clipboard with Ctrl+C.
    pane.SetSelection(3, 23);
    SetFocus(pane.Handle());
    d.PressKey('C', true);
    ASSERT_TRUE(OpenClipboard(d.Handle()));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const std::wstring copied(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(copied, L"34567890123456789012");
}

std::wstring ClipboardText(HWND owner) {
    if (!OpenClipboard(owner)) return L"<clipboard busy>";
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

std::wstring Wide16(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

TEST(Win32Window, TerminalPaneSelectsWithShiftAndTheCaretKeysAndTakesAWordOnDoubleClick) {
    WindowDriver d;
    TerminalPane& pane = d.window.Terminal();
    pane.Append(u"first\r\nsecond word\r\nthird", true);
    SetFocus(pane.Handle());
    struct Step {
        WORD key;
        bool ctrl, shift;
        const wchar_t* selected;
    };
    const Step steps[] = {
        {VK_END, true, false, L""},
        {VK_HOME, false, true, L"third"},
        {VK_LEFT, false, true, L"\r\nthird"},  // over the whole break
        {VK_UP, false, true, L"\r\nsecond word\r\nthird"},
        {VK_HOME, true, false, L""},
        {VK_RIGHT, false, true, L"f"},
        {VK_RIGHT, false, true, L"fi"},
        {VK_DOWN, false, true, L"first\r\nse"},
        {VK_END, false, true, L"first\r\nsecond word"},
        {VK_END, true, true, L"first\r\nsecond word\r\nthird"},
        {VK_LEFT, false, false, L""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.selected);
        d.PressKey(s.key, s.ctrl, false, s.shift);
        EXPECT_EQ(Wide16(pane.SelectedText()), s.selected);
    }

    // A double click reaches the pane as one (the class asks for it) and takes the word under it.
    EXPECT_TRUE(GetClassLongPtrW(pane.Handle(), GCL_STYLE) & CS_DBLCLKS);
    const POINT at = pane.PointAt(15);  // in "word"
    const LPARAM where = MAKELPARAM(at.x, at.y);
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        SendMessageW(pane.Handle(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, where);
    EXPECT_EQ(Wide16(pane.SelectedText()), L"word");
    EXPECT_EQ(GetCapture(), nullptr);
}

// The context menu, opened as the system opens it, read and answered from
// inside its own loop by the item's access key.
struct ContextMenuSeen {
    std::vector<std::wstring> texts;
    std::vector<bool> enabled;  // of the commands, without the separator
};

BOOL CALLBACK FindPopupMenu(HWND hwnd, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    if (std::wstring(className) != L"#32768" || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

ContextMenuSeen ChooseFromContextMenu(const TerminalPane& pane, wchar_t accessKey) {
    ContextMenuSeen seen;
    bool answered = false;
    int ticks = 0;
    Robot robot([&] {
        HWND menuWindow = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindPopupMenu, reinterpret_cast<LPARAM>(&menuWindow));
        if (menuWindow == nullptr || answered) {
            if (menuWindow != nullptr && ++ticks > 250) EndMenu();  // never hang the suite
            return;
        }
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            seen.texts.emplace_back(text);
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            if (!(state & MF_SEPARATOR)) seen.enabled.push_back(!(state & MF_GRAYED));
        }
        PostMessageW(menuWindow, WM_CHAR, accessKey, 0);
        answered = true;
    });
    POINT at{20, 10};
    ClientToScreen(pane.Handle(), &at);
    SendMessageW(pane.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane.Handle()), MAKELPARAM(at.x, at.y));
    return seen;
}

TEST(Win32Window, TerminalPaneContextMenuCopiesSelectsAllAndClears) {
    WindowDriver d;
    TerminalPane& pane = d.window.Terminal();
    pane.Append(u"some text\nmore", true);

    const ContextMenuSeen first = ChooseFromContextMenu(pane, L'В');
    const std::vector<std::wstring> texts = {L"&Копировать\tCtrl+C", L"&Выделить всё\tCtrl+A", L"",
                                             L"&Очистить\tCtrl+Q"};
    EXPECT_EQ(first.texts, texts);
    EXPECT_EQ(first.enabled, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(Wide16(pane.SelectedText()), L"some text\nmore");

    const ContextMenuSeen second = ChooseFromContextMenu(pane, L'К');
    ASSERT_EQ(second.enabled.size(), 3u);
    EXPECT_TRUE(second.enabled[0]);
    EXPECT_EQ(ClipboardText(d.Handle()), L"some text\nmore");

    // The Terminal menu's clear command.
    ChooseFromContextMenu(pane, L'О');
    EXPECT_EQ(pane.Store().Length(), 0);
    EXPECT_EQ(pane.RowCount(), 1);
}

// Restores the system's rows per wheel notch on the way out.
struct WheelLines {
    explicit WheelLines(UINT lines) {
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &saved, 0);
        SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    }
    ~WheelLines() { SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, saved, nullptr, 0); }
    UINT saved = 3;
};

TEST(Win32Window, TerminalPaneWheelAddsUpPartsOfANotchAndTheEndStaysInSightOnRelayout) {
    WindowDriver d;
    TerminalPane& pane = d.window.Terminal();
    for (int i = 0; i < 200; ++i) pane.Append(u"line of the terminal pane, long enough to wrap when narrow\r\n", true);
    SetFocus(pane.Handle());

    struct Case {
        UINT lines;
        std::vector<int> deltas;
        std::vector<std::int64_t> tops;  // after each message, from the top
    };
    const Case cases[] = {
        {3, {-40, -40, -40}, {1, 2, 3}},           // a notch in thirds: a row each
        {1, {-40, -40, -40, -120}, {0, 0, 1, 2}},  // parts add up to a row
        {5, {-120, 120}, {5, 0}},                  // forwards goes back up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const WheelLines lines(c.lines);
        d.PressKey(VK_HOME, true);
        ASSERT_EQ(pane.FirstVisibleRow(), 0);
        std::vector<std::int64_t> tops;
        for (int delta : c.deltas) {
            SendMessageW(pane.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
            tops.push_back(pane.FirstVisibleRow());
        }
        EXPECT_EQ(tops, c.tops);
    }

    // With the end in sight a narrower pane keeps it in sight, as the Qt pane does.
    d.PressKey(VK_END, true);
    const std::int64_t rows = pane.RowCount();
    SetWindowPos(pane.Handle(), nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_GT(pane.RowCount(), rows);
    EXPECT_EQ(pane.FirstVisibleRow(), pane.RowCount() - pane.VisibleRows());
}

// The box's button drawn as the one that Enter presses.
WORD DefaultButton(HWND box) {
    for (WORD id : {IDYES, IDNO})
        if ((GetWindowLongW(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return id;
    return 0;
}

TEST(Win32Window, ClosingDuringAProgrammingRunAsksAndYesStopsIt) {
    Simulator simulator(sim::TimingMode::RealTime);
    const std::filesystem::path hex = std::filesystem::temp_directory_path() / "korvel_window_close.hex";
    {
        std::ofstream file(hex, std::ios::binary);
        for (int i = 0; i < 400; ++i)
            file << test_support::HexLine(static_cast<uint16_t>(i * 16), std::vector<uint8_t>(16, uint8_t(i)));
        file << ":00000001FF\n";
    }
    WindowDriver d;
    d.window.Form().SetSimulator(simulator.controls);
    ASSERT_TRUE(d.ConnectTo(sim::kSimulatorSerial));
    const HWND progress = d.window.Control(Cid::ProgressBarFlash);

    struct Question {
        std::wstring text;
        bool yesAndNo = false;
        bool progressShown = false;
        // The button that Enter or Space presses.
        WORD defaultButton = 0;
    };
    std::vector<Question> questions;
    bool closePosted = false;
    Robot robot([&] {
        if (HWND open = FindDialog(L"Выберите HEX файл с прошивкой")) {
            ChooseFile(open, hex);
        } else if (HWND box = FindDialog(L"Внимание!")) {
            questions.push_back({TextOf(GetDlgItem(box, 0xFFFF)),
                                 GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr,
                                 IsWindowVisible(progress) != FALSE, DefaultButton(box)});
            closePosted = false;
            SendMessageW(box, WM_COMMAND, questions.size() == 1 ? IDNO : IDYES, 0);
        } else if (SendMessageW(progress, PBM_GETPOS, 0, 0) > 0 && !closePosted && questions.size() < 2) {
            // Once records are being written: the run's start clears the stop request.
            PostMessageW(d.Handle(), WM_CLOSE, 0, 0);
            closePosted = true;
        }
    });
    d.Choose(Cid::MenuItemOperationFlash);
    ASSERT_TRUE(d.PumpUntil([&] { return d.window.Closed() && !IsWindowVisible(progress); }, 120));

    ASSERT_EQ(questions.size(), 2u);
    for (const Question& q : questions) {
        EXPECT_EQ(q.text, L"Завершение работы программы прервёт прошивку контроллера. Продолжить?");
        EXPECT_TRUE(q.yesAndNo);
        EXPECT_TRUE(q.progressShown);
        EXPECT_EQ(q.defaultButton, IDNO);
    }
    // No let the run go on to the second question; Yes stopped it there.
    EXPECT_NE(d.LogText().find(L"Прошивка прервана пользователем!"), std::wstring::npos) << Utf8(d.LogText());
    std::filesystem::remove(hex);
}

TEST(Win32Window, PanelControlsReachTheVirtualBoard) {
    Simulator simulator(sim::TimingMode::Instant);
    WindowDriver d;
    d.window.Form().SetSimulator(simulator.controls);
    ASSERT_TRUE(d.ConnectTo(sim::kSimulatorSerial));
    d.Choose(Cid::MenuItemConnectionSimPanel);
    SimPanel* panel = d.window.Ui().Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    EXPECT_EQ(TextOf(panel->Handle()), L"Панель виртуального стенда");
    const auto& controls = simulator.controls;

    SendMessageW(panel->Switch(1, 3), BM_CLICK, 0, 0);
    EXPECT_EQ(controls->State().pulledLow[1], 0x08);
    SendMessageW(panel->Switch(1, 3), BM_CLICK, 0, 0);
    EXPECT_EQ(controls->State().pulledLow[1], 0x00);

    SendMessageW(panel->SupplySwitch(), BM_CLICK, 0, 0);
    EXPECT_TRUE(controls->State().supplyLow);

    // A trackbar moved by the user, in millivolts.
    SendMessageW(panel->Slider(2), TBM_SETPOS, TRUE, 1000);
    SendMessageW(panel->Handle(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(panel->Slider(2)));
    EXPECT_DOUBLE_EQ(controls->State().adcVolts[2], 1.0);

    SetWindowTextW(panel->SpiEdit(), L"3C");
    EXPECT_EQ(controls->State().spiInput, 0x3C);

    // Wholly on the screen that holds the window, its boxes apart, and every
    // text within its control in the font the system gave.
    EXPECT_TRUE(OnScreenOf(panel->Handle(), d.Handle()));
    EXPECT_EQ(CutTexts(panel->Handle()), std::vector<std::string>{});
    std::vector<RECT> boxes;
    for (HWND child = GetWindow(panel->Handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        const auto style = GetWindowLongPtrW(child, GWL_STYLE);
        if (std::wstring(kind) == L"Button" && (style & BS_TYPEMASK) == BS_GROUPBOX) boxes.push_back(r);
    }
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            RECT common{};
            EXPECT_FALSE(IntersectRect(&common, &boxes[i], &boxes[j])) << i << " and " << j;
        }
    // Tab goes on from control to control.
    SetFocus(panel->Switch(0, 7));
    d.PressKey(VK_TAB, false);
    EXPECT_EQ(GetFocus(), panel->Switch(0, 6));

    // Disconnecting closes the panel.
    d.Choose(Cid::MenuItemConnectionDisconnect);
    EXPECT_EQ(d.window.Ui().Panel(), nullptr);
}

TEST(Win32Window, AStatusTextThePanelCutsIsWholeInItsTooltip) {
    WindowDriver d;
    const auto tip = [&] {
        wchar_t text[256] = {};
        SendMessageW(d.window.StatusBar(), SB_GETTIPTEXTW, MAKEWPARAM(0, 256), reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    const std::string longText = "Подключено: USB <-> Serial Converter с очень длинным описанием (A1B2C3D4)";
    d.window.Ui().SetPanelText(0, longText);
    EXPECT_EQ(tip(), Wide(longText));
    d.window.Ui().SetPanelText(0, "Нет подключения");
    EXPECT_EQ(tip(), L"");
}

TEST(Win32Window, TheFocusOutlivesAnOperationAndTheSessionsEndClosesTheDevice) {
    const std::filesystem::path flash = std::filesystem::temp_directory_path() / "korvel_window_session.bin";
    std::filesystem::remove(flash);
    Simulator simulator(sim::TimingMode::Instant, flash);
    WindowDriver d;
    d.window.Form().SetSimulator(simulator.controls);
    ASSERT_TRUE(d.ConnectTo(sim::kSimulatorSerial));
    const HWND edit = d.window.Control(Cid::EditSerialMessage);
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);

    // The run disables the edit: keys then reach no control, and log-off waits.
    d.window.Form().BeginOperation();
    EXPECT_EQ(GetFocus(), d.Handle());
    EXPECT_EQ(SendMessageW(d.Handle(), WM_QUERYENDSESSION, 0, 0), FALSE);
    d.window.Form().EndOperation();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(SendMessageW(d.Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);

    // An erase changes the board's memory; the session's end closes the
    // device, which keeps it in the file, as a close of the window does.
    // The board writes its file at once after a second without changes, and
    // else when its device closes: the second erase is left to that.
    d.Choose(Cid::MenuItemOperationChipErase);
    std::filesystem::remove(flash);
    d.Choose(Cid::MenuItemOperationChipErase);
    SendMessageW(d.Handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(d.window.Form().Device, nullptr);
    EXPECT_TRUE(std::filesystem::exists(flash));
    std::filesystem::remove(flash);
}

}  // namespace
}  // namespace korvel::app::win32::testing
