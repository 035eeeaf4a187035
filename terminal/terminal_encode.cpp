#include "terminal_encode.h"

#include <array>
#include <cstdint>

#include "cp1251.h"

namespace korvel::terminal {
namespace {

// One byte for every UTF-16 unit, made once from the decoder's own table so the
// two directions cannot disagree.
const std::array<unsigned char, 0x10000>& Table() {
    static const auto table = [] {
        std::array<unsigned char, 0x10000> t;
        t.fill('?');
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
        const std::u16string decoded = text::Cp1251ToUtf16(all);
        for (int b = 0; b < 256; ++b)
            if (decoded[b] != u'\xFFFD') t[decoded[b]] = static_cast<unsigned char>(b);
        return t;
    }();
    return table;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void Utf16ToCp1251Encoder::Encode(std::u16string_view in, std::string& out) {
    const auto& table = Table();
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
            *put++ = static_cast<char>(table[u]);  // a lone low surrogate maps to '?'
    }
    out.resize(static_cast<size_t>(put - out.data()));
}

void Utf16ToCp1251Encoder::Finish(std::string& out) {
    if (pendingHigh_) out += '?';
    pendingHigh_ = false;
}

}  // namespace korvel::terminal
