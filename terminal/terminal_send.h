// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes that one press of "Отправить" puts on the serial line.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::terminal {

// What ends a line of typed text on the wire.
enum class LineEnd { Lf, Cr, CrLf, None };

// The bytes of `end`: "\n", "\r", "\r\n" or "".
std::string_view LineEndBytes(LineEnd end);
// "lf", "cr", "crlf" or "none", in any case; nothing for another word.
std::optional<LineEnd> ParseLineEnd(std::string_view word);

struct SendBytes {
    std::string bytes;   // Windows-1251 text or the decoded hex bytes; may hold NULs
    int oddDigits = -1;  // >= 0: binary mode kept this (odd) number of hex digits; send nothing

    bool HasOddDigits() const { return oddDigits >= 0; }
};

// Text mode: the edit's text and the line end, in Windows-1251. Binary mode:
// the hex digits of the text taken in pairs, everything else dropped, no line
// end. An empty edit, or one without a hex digit in binary mode, gives no bytes
// and no error.
SendBytes BuildSendBytes(std::string_view utf8EditText, bool binary, LineEnd end = LineEnd::Lf);

}  // namespace korvel::terminal
