// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/win32/window_driver.h"

#include <commctrl.h>

#include <map>

#include "app/win32/win32_text.h"

namespace korvel::app::win32::testing {

bool WindowDriver::PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // One message at a time: a stream keeps the queue from ever running empty.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        if (message.message == WM_QUIT) return done();
        if (window.PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

void WindowDriver::OpenMenu(Cid item) {
    SendMessageW(Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(window.Menus().PopupOf(item)), 0);
}

void WindowDriver::Choose(Cid item) {
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(window.Menus().CommandOf(item), 0), 0);
}

bool WindowDriver::PressKey(WORD key, bool ctrl, bool alt, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_MENU] = alt ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND focus = GetFocus() != nullptr ? GetFocus() : Handle();
    MSG message{focus,
                alt ? static_cast<UINT>(WM_SYSKEYDOWN) : static_cast<UINT>(WM_KEYDOWN),
                key,
                alt ? LPARAM{1} << 29 | 1 : 1,
                static_cast<DWORD>(GetMessageTime()),
                {}};
    const bool taken = window.PreTranslate(message);
    if (!taken) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    keys[VK_CONTROL] = keys[VK_MENU] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return taken;
}

std::optional<Cid> WindowDriver::DeviceItem(const std::string& serial) {
    MenuModel& menus = window.MenuItems();
    for (int i = 0; i < menus.Count(Cid::MenuItemConnectionConnect); ++i) {
        const Cid item = menus.At(Cid::MenuItemConnectionConnect, i);
        if (menus.Hint(item) == serial) return item;
    }
    return std::nullopt;
}

bool WindowDriver::ConnectTo(const std::string& serial) {
    OpenMenu(Cid::MenuItemConnection);
    const auto item = DeviceItem(serial);
    if (!item) return false;
    Choose(*item);
    return window.Form().Device != nullptr;
}

UINT WindowDriver::MenuState(Cid item) {
    const Cid parent = window.MenuItems().Get(item).parent;
    return GetMenuState(window.Menus().PopupOf(parent), static_cast<UINT>(window.Menus().CommandOf(item)),
                        MF_BYCOMMAND);
}

std::wstring WindowDriver::MenuText(Cid item) {
    const Cid parent = window.MenuItems().Get(item).parent;
    HMENU menu = window.Menus().PopupOf(parent);
    wchar_t text[256] = {};
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 255;
        if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) &&
            info.dwItemData == static_cast<ULONG_PTR>(item))
            return text;
    }
    return L"<not in the menu>";
}

std::wstring WindowDriver::PanelText(int panel) const {
    HWND bar = window.StatusBar();
    std::wstring text(static_cast<size_t>(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, panel, 0))) + 1, L'\0');
    SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    return text;
}

std::wstring WindowDriver::LogText() const { return TextOf(window.Control(Cid::MemoLog)); }

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void ChooseFile(HWND dialog, const std::filesystem::path& file) {
    // The file name box of the system's open dialog.
    SetDlgItemTextW(dialog, 0x47C, file.wstring().c_str());
    SetDlgItemTextW(dialog, 0x480, file.wstring().c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

std::vector<std::string> CutTexts(HWND window) {
    std::vector<std::string> cut;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring text = TextOf(child);
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        if (text.empty() || std::wstring(kind) == L"Edit") continue;
        RECT r{};
        GetWindowRect(child, &r);
        HDC dc = GetDC(child);
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        if (size.cx > r.right - r.left) cut.push_back(Utf8(text));
    }
    return cut;
}

bool OnScreenOf(HWND window, HWND owner) {
    RECT place{};
    GetWindowRect(window, &place);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT inside{};
    IntersectRect(&inside, &place, &monitor.rcWork);
    return EqualRect(&inside, &place) != FALSE;
}

namespace {

struct FindState {
    const wchar_t* caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindInThread(HWND hwnd, LPARAM state) {
    auto* find = reinterpret_cast<FindState*>(state);
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(hwnd) && TextOf(hwnd) == find->caption) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::map<UINT_PTR, Robot*>& Robots() {
    static std::map<UINT_PTR, Robot*> robots;
    return robots;
}

}  // namespace

HWND FindDialog(const wchar_t* caption) {
    FindState state{caption};
    EnumThreadWindows(GetCurrentThreadId(), FindInThread, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

Robot::Robot(std::function<void()> step) : step_(std::move(step)) {
    timer_ = SetTimer(nullptr, 0, 20, &Robot::Tick);
    Robots()[timer_] = this;
}

Robot::~Robot() {
    KillTimer(nullptr, timer_);
    Robots().erase(timer_);
}

void CALLBACK Robot::Tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = Robots().find(id);
    if (found == Robots().end()) return;
    Robot* robot = found->second;
    // A step that opens a modal loop ticks again inside it: not into itself.
    if (robot->busy_) return;
    robot->busy_ = true;
    robot->step_();
    robot->busy_ = false;
}

}  // namespace korvel::app::win32::testing
