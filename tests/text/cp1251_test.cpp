// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "text/cp1251.h"

namespace {

using namespace korvel::text;

TEST(Cp1251, DecodesAndEncodesEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    const std::string utf8 = Cp1251ToUtf8(all);
    const std::string back = Utf8ToCp1251(utf8);
    // 0x98 is unassigned: it decodes to U+FFFD and cannot come back.
    std::string expected = all;
    expected[0x98] = '?';
    EXPECT_EQ(back, expected);
}

TEST(Cp1251, KnownLetters) {
    const struct {
        std::string narrow;
        std::string utf8;
    } cases[] = {
        {"\xC0", "А"},
        {"\xFF", "я"},
        {"\xA8\xB8", "Ёё"},
        {"\xB3", "і"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {std::string("A\0B", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1251ToUtf8(c.narrow), c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.narrow);
    }
}

TEST(Cp1251, UnrepresentableAndMalformedBecomeQuestionMarks) {
    // Each byte that is not part of a well-formed character is one '?', and
    // decoding goes on with the next byte.
    const struct {
        const char* name;
        std::string utf8;
        std::string narrow;
    } cases[] = {
        {"unrepresentable", "日本", "??"},
        {"beyond the plane", "😀x", "?x"},
        {"stray byte",
         "a\xFF"
         "b",
         "a?b"},
        {"truncated at the end", "\xD0", "?"},
        {"truncated before a line feed", "AT\xF0\nOK\n", "AT?\nOK\n"},
        {"truncated three-byte form",
         "\xE2\x82"
         "A",
         "??A"},
        {"overlong NUL", "\xC0\x80", "??"},
        {"overlong letter", "\xC1\xA1", "??"},
        {"overlong three-byte form", "\xE0\x80\xAF", "???"},
        {"surrogate",
         "\xED\xA0\x80"
         "z",
         "???z"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"valid Cyrillic", "Ёж, привет\n", "\xA8\xE6, \xEF\xF0\xE8\xE2\xE5\xF2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.narrow) << c.name;
}

}  // namespace
