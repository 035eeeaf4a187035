// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window's tool windows (the virtual board's panel, the
// debugger's) share: their window class, their place beside the main window
// and the width of a text in their fonts.
#include <windows.h>

#include "app/win32/window_binding.h"

namespace korvel::app::win32 {

inline constexpr DWORD kToolWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Registers `className` once, with the application's icon and the dialog
// colour; the window procedure is set on each window.
void RegisterToolWindowClass(const wchar_t* className);
// Sizes `window` to `client` and puts it beside `owner` on the screen that
// holds it: to its right, else to its left, else over it, always wholly inside
// the screen's work area.
void PlaceBeside(HWND window, HWND owner, SIZE client);
int TextWidth(HWND window, HFONT font, const wchar_t* text);

}  // namespace korvel::app::win32
