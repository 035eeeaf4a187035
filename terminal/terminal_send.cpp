// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_send.h"

#include "text/cp1251.h"
#include "text/hex_digit.h"

namespace korvel::terminal {
std::string_view LineEndBytes(LineEnd end) {
    switch (end) {
        case LineEnd::Lf: return "\n";
        case LineEnd::Cr: return "\r";
        case LineEnd::CrLf: return "\r\n";
        case LineEnd::None: break;
    }
    return "";
}

std::optional<LineEnd> ParseLineEnd(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "lf") return LineEnd::Lf;
    if (lower == "cr") return LineEnd::Cr;
    if (lower == "crlf") return LineEnd::CrLf;
    if (lower == "none") return LineEnd::None;
    return std::nullopt;
}

SendBytes BuildSendBytes(std::string_view utf8EditText, bool binary, LineEnd end) {
    SendBytes out;
    if (utf8EditText.empty()) return out;
    if (!binary) {
        out.bytes = text::Utf8ToCp1251(utf8EditText);
        out.bytes += LineEndBytes(end);
        return out;
    }
    // Digits are picked from the narrow text, so a non-ASCII character can never
    // pass for one.
    std::string digits;
    for (char c : text::Utf8ToCp1251(utf8EditText))
        if (text::HexDigitValue(c) >= 0) digits += c;
    if (digits.size() % 2 != 0) {
        out.oddDigits = static_cast<int>(digits.size());
        return out;
    }
    out.bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2)
        out.bytes += static_cast<char>(text::HexDigitValue(digits[i]) * 16 + text::HexDigitValue(digits[i + 1]));
    return out;
}

}  // namespace korvel::terminal
