// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/system_message.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace korvel::ports::win32 {

std::string SystemMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring words = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!words.empty() &&
           (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    return words.empty() ? "ошибка " + std::to_string(code) : platform::Utf8(words);
}

}  // namespace korvel::ports::win32
