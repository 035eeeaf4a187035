#include "terminal_send.h"

#include "cp1251.h"
#include "text/hex_digit.h"

namespace korvel::terminal {
SendBytes BuildSendBytes(std::string_view utf8EditText, bool binary) {
    SendBytes out;
    if (utf8EditText.empty()) return out;
    if (!binary) {
        std::string text(utf8EditText);
        text += '\n';
        out.bytes = text::Utf8ToCp1251(text);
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
