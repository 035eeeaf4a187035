// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window whose messages an object handles: the object is kept in the
// window's GWLP_USERDATA, and one window procedure per class hands each
// message to its Handle(). Before the binding and after it is undone, the
// default procedure answers (WM_NCDESTROY and the like come after the object
// has gone).
#include <windows.h>

namespace korvel::app::win32 {

// The class befriends it: Handle() stays private.
template <typename T>
LRESULT CALLBACK ObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (object == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return object->Handle(message, wParam, lParam);
}

template <typename T>
void BindWindow(HWND hwnd, T* object) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectProcedure<T>));
}

inline void UnbindWindow(HWND hwnd) { SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); }

}  // namespace korvel::app::win32
