// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/integer_text.h"

#include "text/hex_digit.h"

namespace korvel::app {
namespace {

// Reads a whole string as a signed 32-bit decimal or hexadecimal number, checking each digit
// against the base and refusing the text on a bad digit, no digits or overflow.
int DigitValue(char c, int base) {
    const int value = korvel::text::HexDigitValue(c);
    return value < base ? value : -1;
}

}  // namespace

std::optional<int32_t> ReadInteger(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n) return std::nullopt;
    // One past the largest magnitude, so that the negative end fits.
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        // Checked after every digit, so the 64-bit sum cannot overflow however long the text is.
        magnitude = magnitude * base + digit;
        if (magnitude > kLimit) return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // Magnitude 2147483648 passes the loop's limit but is valid only with a minus sign.
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace korvel::app
