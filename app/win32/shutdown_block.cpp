// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/shutdown_block.h"

namespace korvel::app::win32 {
namespace {

// user32's ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy.
using ReasonCreate = BOOL(WINAPI*)(HWND, LPCWSTR);
using ReasonDestroy = BOOL(WINAPI*)(HWND);

template <typename Function>
Function User32(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                             : nullptr;
}

}  // namespace

void BlockShutdown(HWND window, bool block) {
    static const auto create = User32<ReasonCreate>("ShutdownBlockReasonCreate");
    static const auto destroy = User32<ReasonDestroy>("ShutdownBlockReasonDestroy");
    if (block && create != nullptr)
        create(window, L"Идёт запись в контроллер: выключение прервёт её и оставит программу недописанной");
    else if (!block && destroy != nullptr)
        destroy(window);
}

}  // namespace korvel::app::win32
