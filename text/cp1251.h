// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows-1251, the 8-bit code page of every narrow text that crosses the serial
// line, names a device or goes into a saved terminal file. Inside the program,
// display text is UTF-8 (std::string) and narrow text is Windows-1251 bytes.
#include <string>
#include <string_view>

namespace korvel::text {

// Decodes Windows-1251 bytes to UTF-8. Every byte maps to one character
// (the unassigned 0x98 becomes U+FFFD); NUL bytes are kept.
std::string Cp1251ToUtf8(std::string_view narrow);

// Encodes UTF-8 to Windows-1251. Characters the code page lacks become '?',
// the conversion's default character, and so does each byte of malformed
// UTF-8 (DecodeUtf8), the text after it being decoded as usual.
std::string Utf8ToCp1251(std::string_view utf8);

// The Windows-1251 byte of one UTF-16 unit: '?' where the code page lacks the
// character (a surrogate half, U+FFFD included).
char Cp1251ByteOf(char16_t unit);

}  // namespace korvel::text
