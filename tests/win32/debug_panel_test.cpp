// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 debugger panel over the virtual board, driven as a user drives it:
// a program flashed through the window, the panel opened from its menu, a
// click on a source line, the command keys posted to the focused control and
// run through the message loop, the memory list's choice; closing it lets the
// board's processor go. What the panel's model decides is tested without a
// window.
#include <gtest/gtest.h>
// windows.h before the headers that build on it.
#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/win32/debug_panel.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/window_driver.h"

namespace korvel::app::win32::testing {
namespace {

std::wstring ItemText(HWND list, int index) {
    const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return L"<none>";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::vector<std::wstring> Items(HWND list) {
    std::vector<std::wstring> items;
    for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) items.push_back(ItemText(list, i));
    return items;
}

int Find(const std::vector<std::wstring>& items, const std::wstring& part) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].find(part) != std::wstring::npos) return static_cast<int>(i);
    return -1;
}

// A click with the left button on a list's item, as the mouse gives it.
void ClickItem(HWND list, int index) {
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
}

// A key posted to the focused control as the system posts it (F10 is a
// system key), with Shift held or not.
void PostKey(WORD key, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    const bool system = key == VK_F10;
    PostMessageW(GetFocus(), system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1);
    PostMessageW(GetFocus(), system ? WM_SYSKEYUP : WM_KEYUP, key, LPARAM(0xC0000001));
}

void ReleaseShift() {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

// Flashes `hex` through the window's menu and its open dialog.
void Flash(WindowDriver& d, const std::filesystem::path& hex) {
    Robot robot([&] {
        if (HWND open = FindDialog(L"Выберите HEX файл с прошивкой")) ChooseFile(open, hex);
    });
    d.Choose(Cid::MenuItemOperationFlash);
    ASSERT_TRUE(d.PumpUntil([&] { return !IsWindowVisible(d.window.Control(Cid::ProgressBarFlash)); }));
}

TEST(Win32DebugPanel, StopsAtAClickedLineStepsWithItsKeysAndLetsTheProcessorGoWhenClosed) {
    namespace fs = std::filesystem;
    // The program with its debug information and source beside it, as SDCC leaves them.
    test_support::TempDir dir("korvel-debug-");
    for (const char* name : {"steps.hex", "steps.cdb", "steps.c"})
        fs::copy_file(fs::path(KORVEL_DEBUG_FIXTURES) / name, dir.Path() / name);
    Simulator simulator(sim::TimingMode::RealTime);
    WindowDriver d;
    d.window.Form().SetSimulator(simulator.controls);
    ASSERT_TRUE(d.ConnectTo(sim::kSimulatorSerial));
    Flash(d, dir.Path() / "steps.hex");
    // Run until it waits in its endless loop, its five characters sent (at
    // its own speed, not the terminal's: what arrives is not read).
    ASSERT_TRUE(d.PumpUntil([&] { return Wide(d.window.Ui().TerminalText()).size() >= 5; }));

    d.Choose(Cid::MenuItemConnectionDebugger);
    DebugPanel* panel = d.window.Ui().Debugger();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    EXPECT_EQ(TextOf(panel->Handle()), L"Отладка");
    EXPECT_TRUE(OnScreenOf(panel->Handle(), d.Handle()));
    EXPECT_EQ(CutTexts(panel->Handle()), std::vector<std::string>{});
    EXPECT_EQ(simulator.controls->HoldProcessor(), nullptr);  // the panel holds it

    // The program waits in its endless loop: its source is in sight.
    HWND source = panel->Source();
    EXPECT_EQ(TextOf(panel->SourceTitle()), L"steps.c") << Utf8(TextOf(panel->Status()));
    const int line = Find(Items(source), L"counter = add3(i);");
    ASSERT_EQ(line, 43);
    // A click sets a breakpoint there; the arrows only move through the lines.
    ClickItem(source, line);
    EXPECT_EQ(ItemText(source, line).rfind(L"\u25CF", 0), 0u) << Utf8(ItemText(source, line));
    SetFocus(source);
    const std::vector<std::wstring> marked = Items(source);
    d.PressKey(VK_DOWN, false);
    EXPECT_EQ(Items(source), marked);
    SendMessageW(panel->CommandButton(DebugCommand::Restart), BM_CLICK, 0, 0);
    EXPECT_NE(TextOf(panel->Status()).find(L"Остановлено в начале программы: 0x0000"), std::wstring::npos);

    const auto selected = [&] { return ItemText(source, static_cast<int>(SendMessageW(source, LB_GETCURSEL, 0, 0))); };
    const auto status = [&] { return TextOf(panel->Status()); };
    struct Step {
        WORD key;
        bool shift;
        const wchar_t* status;  // a part of it
        const wchar_t* line;    // a part of the selected line
    };
    const Step steps[] = {
        {VK_F5, false, L"Точка останова 1: ", L"counter = add3(i);"},
        {VK_F11, false, L" в add3 (), steps.c:31", L"for (k = 0; k < 3; k++)"},
        {VK_F11, true, L" в main (), steps.c:44", L"counter = add3(i);"},
        {VK_F10, false, L" в main (), steps.c:45", L"total += counter;"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(Utf8(s.line));
        PostKey(s.key, s.shift);
        EXPECT_TRUE(d.PumpUntil([&] {
            return status().find(s.status) != std::wstring::npos && selected().find(s.line) != std::wstring::npos;
        })) << Utf8(status())
            << " / " << Utf8(selected());
        ReleaseShift();
        // Stopped: every command but Pause.
        EXPECT_FALSE(IsWindowEnabled(panel->CommandButton(DebugCommand::Pause)));
        EXPECT_TRUE(IsWindowEnabled(panel->CommandButton(DebugCommand::Run)));
        // The registers show the address that the status names.
        const std::vector<std::wstring> registers = Items(panel->Registers());
        const int pc = Find(registers, L"PC ");
        ASSERT_GE(pc, 0);
        const std::wstring& row = registers[static_cast<size_t>(pc)];
        const std::wstring address = row.substr(row.find(L"0x"));
        EXPECT_NE(status().find(address + L" в"), std::wstring::npos) << Utf8(address);
    }

    // The memory list: XRAM chosen from its list with the keys, an address
    // typed in (rounded down to a row), then SFR, which fits in one page.
    const auto firstRow = [&] { return ItemText(panel->Memory(), 0); };
    SetFocus(panel->MemoryChoice());
    PostMessageW(panel->MemoryChoice(), WM_KEYDOWN, VK_DOWN, 1);
    ASSERT_TRUE(d.PumpUntil([&] { return SendMessageW(panel->MemoryChoice(), CB_GETCURSEL, 0, 0) == 1; }));
    SetWindowTextW(panel->MemoryAddress(), L"234");
    EXPECT_EQ(firstRow().rfind(L"0230 ", 0), 0u) << Utf8(firstRow());
    PostMessageW(panel->MemoryChoice(), WM_KEYDOWN, VK_END, 1);
    EXPECT_TRUE(d.PumpUntil([&] { return firstRow().rfind(L"0080 ", 0) == 0; })) << Utf8(firstRow());
    EXPECT_EQ(TextOf(panel->MemoryAddress()), L"0080");

    // Tab moves on within the panel; Esc closes nothing; the menu item brings it back to the front.
    SetFocus(source);
    d.PressKey(VK_TAB, false);
    EXPECT_EQ(GetFocus(), panel->Registers());
    d.PressKey(VK_ESCAPE, false);
    ASSERT_EQ(d.window.Ui().Debugger(), panel);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    d.Choose(Cid::MenuItemConnectionDebugger);
    EXPECT_EQ(d.window.Ui().Debugger(), panel);

    // Closed as the system closes it: the panel and its model go, the program runs on.
    SendMessageW(panel->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(d.window.Ui().Debugger(), nullptr);
    EXPECT_NE(simulator.controls->HoldProcessor(), nullptr);

    // Opened again and the board disconnected: closed by the window.
    d.Choose(Cid::MenuItemConnectionDebugger);
    ASSERT_NE(d.window.Ui().Debugger(), nullptr);
    d.Choose(Cid::MenuItemConnectionDisconnect);
    EXPECT_EQ(d.window.Ui().Debugger(), nullptr);
}

}  // namespace
}  // namespace korvel::app::win32::testing
