#include <gtest/gtest.h>

#include "cp1251.h"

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
        {"\xC0", "А"}, {"\xFF", "я"}, {"\xA8\xB8", "Ёё"}, {"\xB3", "і"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"}, {std::string("A\0B", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1251ToUtf8(c.narrow), c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.narrow);
    }
}

TEST(Cp1251, UnrepresentableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1251("日本"), "??");
    EXPECT_EQ(Utf8ToCp1251("a\xFF" "b"), "a?b");
    EXPECT_EQ(Utf8ToCp1251("\xD0"), "?");  // cut in the middle of a character
    EXPECT_EQ(Utf8ToCp1251("😀x"), "?x");
}

}  // namespace
