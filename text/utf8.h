// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Strict UTF-8 decoding, one character at a time, for text that comes from
// outside (standard input, files): overlong forms, surrogates, code points
// past U+10FFFF and cut-off sequences are not characters.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel::text {

struct Utf8Char {
    uint32_t codePoint = 0;
    size_t length = 1;  // bytes taken; 1 for an invalid byte, so decoding goes on after it
    bool valid = false;
};

// The character at the front of `bytes`, which must not be empty.
Utf8Char DecodeUtf8(std::string_view bytes);

}  // namespace korvel::text
