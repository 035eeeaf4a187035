// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/launch_output.h"

#include <string>

#include "app/win32/win32_text.h"

namespace korvel::app::win32 {
namespace {

bool Leads(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void WriteTo(HANDLE handle, std::string_view utf8) {
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows characters, whatever its code page.
        std::wstring text;
        for (wchar_t c : Wide(utf8)) {
            if (c == L'\n') text += L'\r';
            text += c;
        }
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

}  // namespace

void WriteLaunchText(DWORD stream, std::string_view utf8) {
    if (HANDLE handle = GetStdHandle(stream); Leads(handle)) {
        WriteTo(handle, utf8);
        return;
    }
    // Started from a console window without redirection: that console.
    static const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (!attached) return;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    WriteTo(console, utf8);
    CloseHandle(console);
}

}  // namespace korvel::app::win32
