// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cp1251.h"

#include <array>
#include <cstdint>

#include "text/utf8.h"

namespace korvel::text {
namespace {

constexpr std::array<char16_t, 128> kHigh = {
#include "text/cp1251_table.inc"
};

char16_t Decode(unsigned char b) { return b < 0x80 ? char16_t(b) : kHigh[b - 0x80]; }

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A byte for every UTF-16 unit, made once from the decoding table so that the
// two directions cannot disagree.
const std::array<unsigned char, 0x10000>& EncodeTable() {
    static const auto table = [] {
        std::array<unsigned char, 0x10000> t;
        t.fill('?');
        for (unsigned b = 0; b < 0x80; ++b) t[b] = static_cast<unsigned char>(b);
        for (unsigned i = 0; i < kHigh.size(); ++i)
            if (kHigh[i] != 0xFFFD) t[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
        return t;
    }();
    return table;
}

char EncodeOne(uint32_t cp) { return cp < 0x10000 ? Cp1251ByteOf(static_cast<char16_t>(cp)) : '?'; }

}  // namespace

char Cp1251ByteOf(char16_t unit) { return static_cast<char>(EncodeTable()[unit]); }

std::string Cp1251ToUtf8(std::string_view narrow) {
    std::string out;
    out.reserve(narrow.size() * 2);
    for (unsigned char b : narrow) AppendUtf8(out, Decode(b));
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Char c = DecodeUtf8(utf8);
        out += c.valid ? EncodeOne(c.codePoint) : '?';
        utf8.remove_prefix(c.length);
    }
    return out;
}

}  // namespace korvel::text
