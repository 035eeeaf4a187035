// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 <-> UTF-16 for the wide Win32 calls.
#include <string>
#include <string_view>

namespace korvel::platform {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// errno's value for a Win32 error code, for the lines that say why.
int ErrnoOf(unsigned long win32Error);

// What FormatMessageW says for a system error code (GetLastError's, or
// Winsock's), UTF-8, without the line end and the full stop; empty when the
// system has no words for it.
std::string SystemWords(unsigned long code);

}  // namespace korvel::platform
