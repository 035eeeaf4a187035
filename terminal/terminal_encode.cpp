// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_encode.h"

#include "text/cp1251.h"

namespace korvel::terminal {
namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void Utf16ToCp1251Encoder::Encode(std::u16string_view in, std::string& out) {
    // Never more bytes than units (one more for a high surrogate left from before).
    const size_t start = out.size();
    out.resize(start + in.size() + 1);
    char* put = out.data() + start;
    for (char16_t u : in) {
        if (pendingHigh_) {
            pendingHigh_ = false;
            *put++ = '?';
            if (IsLow(u)) continue;  // the pair's one '?' is out
        }
        if (IsHigh(u))
            pendingHigh_ = true;
        else
            *put++ = text::Cp1251ByteOf(u);  // a lone low surrogate maps to '?'
    }
    out.resize(static_cast<size_t>(put - out.data()));
}

void Utf16ToCp1251Encoder::Finish(std::string& out) {
    if (pendingHigh_) out += '?';
    pendingHigh_ = false;
}

}  // namespace korvel::terminal
