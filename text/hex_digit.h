// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value of one hexadecimal digit, for every reader of typed or filed hex.

namespace korvel::text {

// 0 to 15 for 0-9, A-F and a-f; -1 for anything else, NUL included.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace korvel::text
