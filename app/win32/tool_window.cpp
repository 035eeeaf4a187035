// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/tool_window.h"

#include <algorithm>
#include <cwchar>

namespace korvel::app::win32 {

namespace {
constexpr int kGap = 8;
}

void RegisterToolWindowClass(const wchar_t* className) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
}

void PlaceBeside(HWND window, HWND owner, SIZE client) {
    RECT frame{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&frame, kToolWindowStyle, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    int left = ownerRect.right + kGap;
    if (left + width > work.right) left = ownerRect.left - kGap - width;
    if (left < work.left) left = work.right - width;
    left = std::max<int>(left, work.left);
    const int top = std::max<int>(work.top, std::min<int>(ownerRect.top, work.bottom - height));
    SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TextWidth(HWND window, HFONT font, const wchar_t* text) {
    SIZE size{};
    if (HDC dc = GetDC(window)) {
        const HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
    }
    return size.cx;
}

}  // namespace korvel::app::win32
