// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 binding's own behaviour, driven through the binding: its menus
// mirror the menu model and carry the user's commands to the logic, its
// shortcut keys, the terminal pane under a long stream from the virtual board,
// the close question during a programming run, and the virtual board's panel.
// What the logic decides is tested with the headless binding.
#include <gtest/gtest.h>
// windows.h before the headers that build on it.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/win32/sim_panel.h"
#include "app/win32/terminal_pane.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "device/simulator_notes.h"
#include "platform/guide_place.h"
#include "platform/path.h"
#include "sim/board/board.h"
#include "sim/device/sim_backend.h"
#include "tests/support/hex_line.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/window_driver.h"

namespace korvel::app::win32::testing {
namespace {

// The virtual board for as long as it lives.
struct Simulator {
    explicit Simulator(sim::TimingMode timing) {
        board = device::EnableSimulator({.flashFile = {}, .timing = timing}).value();
    }
    ~Simulator() { device::DisableSimulator(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    std::shared_ptr<sim::Board> board;
};

constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED;

TEST(Win32Window, MenuBarMirrorsTheModelAndCarriesCommands) {
    WindowDriver d;
    HMENU bar = GetMenu(d.Handle());
    ASSERT_EQ(GetMenuItemCount(bar), 4);
    const wchar_t* tops[] = {L"Подключение", L"Операции", L"Терминал", L"Помощь"};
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
        {Cid::MenuItemOperationReset, L"Сброс\tCtrl+R", MFS_DISABLED},
        {Cid::MenuItemOperationChipErase, L"Очистка FLASH\tCtrl+E", MFS_DISABLED},
        {Cid::MenuItemOperationFlash, L"Прошивка\tCtrl+F", MFS_DISABLED},
        {Cid::MenuItemOperationFastFlash, L"Быстрая прошивка", 0},
        {Cid::MenuItemConnectionDisconnect, L"Отключиться", MFS_DISABLED},
        {Cid::MenuItemConnectionExit, L"Выход\tAlt+F4", 0},
        {Cid::N96001, L"9600", MF_CHECKED},
        {Cid::N192001, L"19200", 0},
        {Cid::MenuItemTerminalModeText, L"Текстовый", MF_CHECKED},
        {Cid::MenuItemTerminalAutoScroll, L"Автоскроллинг\tCtrl+L", MF_CHECKED},
        {Cid::MenuItemTerminalLineEndLF, L"LF", MF_CHECKED},
        {Cid::MenuItemTerminalTimestamps, L"Метки времени", 0},
        {Cid::MenuItemTerminalSendFile, L"Отправить файл...", MFS_DISABLED},
        {Cid::N15, L"О программе\tF1", 0},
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
    const wchar_t* captions[] = {L"О программе\tF1", L"Руководство пользователя"};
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
    ASSERT_TRUE(d.ConnectTo(device::kSimulatorSerial));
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
    ASSERT_TRUE(d.ConnectTo(device::kSimulatorSerial));
    const HWND progress = d.window.Control(Cid::ProgressBarFlash);

    struct Question {
        std::wstring text;
        bool yesAndNo = false;
        bool progressShown = false;
    };
    std::vector<Question> questions;
    bool closePosted = false;
    Robot robot([&] {
        if (HWND open = FindDialog(L"Выберите HEX файл с прошивкой")) {
            // The file name box of the system's open dialog.
            SetDlgItemTextW(open, 0x47C, hex.wstring().c_str());
            SetDlgItemTextW(open, 0x480, hex.wstring().c_str());
            PostMessageW(open, WM_COMMAND, IDOK, 0);
        } else if (HWND box = FindDialog(L"Внимание!")) {
            questions.push_back({TextOf(GetDlgItem(box, 0xFFFF)),
                                 GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr,
                                 IsWindowVisible(progress) != FALSE});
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
    }
    // No let the run go on to the second question; Yes stopped it there.
    EXPECT_NE(d.LogText().find(L"Прошивка прервана пользователем!"), std::wstring::npos) << Utf8(d.LogText());
    std::filesystem::remove(hex);
}

TEST(Win32Window, PanelControlsReachTheVirtualBoard) {
    Simulator simulator(sim::TimingMode::Instant);
    WindowDriver d;
    ASSERT_TRUE(d.ConnectTo(device::kSimulatorSerial));
    d.Choose(Cid::MenuItemConnectionSimPanel);
    SimPanel* panel = d.window.Ui().Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    EXPECT_EQ(TextOf(panel->Handle()), L"Панель виртуального стенда");
    const auto controls = device::SimulatorControls();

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

    // Disconnecting closes the panel.
    d.Choose(Cid::MenuItemConnectionDisconnect);
    EXPECT_EQ(d.window.Ui().Panel(), nullptr);
}

}  // namespace
}  // namespace korvel::app::win32::testing
