// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_render.h"
#include "text/cp1251.h"

namespace korvel::terminal {
namespace {

struct RenderCase {
    const char* name;
    std::string bytes;
    bool binary;
    bool cp866;
    std::string shown;  // UTF-8
    friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }
};

class RenderChunkTest : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderChunkTest, ShowsTheChunk) {
    const RenderCase& c = GetParam();
    EXPECT_EQ(RenderChunk(c.bytes, c.binary, c.cp866), c.shown);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Cases, RenderChunkTest,
                         testing::Values(RenderCase{"TextKeepsLineEndsAndControls", "AT\r\nOK\x01\x1b[\t\n", false,
                                                    false, "AT\r\nOK\x01\x1b[\t\n"},
                                         RenderCase{"Cp1251CapitalA", "\xC0", false, false, "\u0410"},
                                         RenderCase{"Cp1251Unassigned98", "\x98", false, false, "\uFFFD"},
                                         RenderCase{"Cp866CapitalPe", "\x8F", false, true, "\u041F"},
                                         RenderCase{"Cp866SmallEr", "\xE0", false, true, "\u0440"},
                                         RenderCase{"Cp866YoIsNotRemapped", "\xF0", false, true, "\u0440"},
                                         RenderCase{"Cp866PseudoGraphicsNotRemapped", "\xB3", false, true, "\u0456"},
                                         RenderCase{"Cp1251ByteWithoutRemap", "\x8F", false, false, "\u040F"},
                                         RenderCase{"TextCutAtFirstNul", "AB\0CD"s, false, false, "AB"},
                                         RenderCase{"TextLeadingNulShowsNothing", "\0AB"s, false, true, ""},
                                         RenderCase{"Empty", "", false, false, ""},
                                         RenderCase{"BinaryGroups", "\x00\x7f\xff"s, true, false, "00 7f ff "},
                                         RenderCase{"BinarySameUnderCp866", "\x00\x7f\xff"s, true, true, "00 7f ff "},
                                         RenderCase{"BinaryKeepsBytesAfterNul", "A\0B"s, true, false, "41 00 42 "},
                                         RenderCase{"BinaryCyrillicBytes", "\x8F\xE0", true, true, "8f e0 "}),
                         [](const testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

struct ReceivedCase {
    const char* name;
    size_t nulAt;  // where the one NUL of 300 letters stands
    bool binary;
    std::string shown;
    friend void PrintTo(const ReceivedCase& c, std::ostream* os) { *os << c.name; }
};

std::string Letters(size_t n) {
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

std::string LettersWithNul(size_t nulAt) {
    std::string s = Letters(300);
    s[nulAt] = '\0';
    return s;
}

class RenderReceivedTest : public testing::TestWithParam<ReceivedCase> {};

TEST_P(RenderReceivedTest, ANulHidesOnlyTheRestOfItsPiece) {
    const ReceivedCase& c = GetParam();
    EXPECT_EQ(RenderReceived(LettersWithNul(c.nulAt), c.binary, false), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderReceivedTest,
    testing::Values(ReceivedCase{"FirstPiece", 100, false, Letters(100) + Letters(300).substr(120)},
                    ReceivedCase{"StartOfSecondPiece", 120, false, Letters(120) + Letters(300).substr(240)},
                    ReceivedCase{"LastByteOfAPiece", 239, false, Letters(239) + Letters(300).substr(240)},
                    ReceivedCase{"LastPiece", 299, false, Letters(299)},
                    ReceivedCase{"BinaryHidesNothing", 0, true, RenderChunk(LettersWithNul(0), true, false)}),
    [](const testing::TestParamInfo<ReceivedCase>& info) { return info.param.name; });

std::string Bytes(int from, int to) {
    std::string s;
    for (int b = from; b <= to; ++b) s += static_cast<char>(b);
    return s;
}

TEST(ConvertCp866ToCp1251, TheCp866AlphabetLandsOnTheSameLetters) {
    std::string cp866 = Bytes(0x80, 0xAF) + Bytes(0xE0, 0xEF);
    ConvertCp866ToCp1251(cp866);
    EXPECT_EQ(text::Cp1251ToUtf8(cp866),
              "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
              "абвгдежзийклмнопрстуфхцчшщъыьэюя");
}

TEST(ConvertCp866ToCp1251, LeavesEveryOtherByteAlone) {
    const std::string untouched = Bytes(0x00, 0x7F) + Bytes(0xB0, 0xDF) + Bytes(0xF0, 0xFF);
    std::string converted = untouched;
    ConvertCp866ToCp1251(converted);
    EXPECT_EQ(converted, untouched);
}

}  // namespace
}  // namespace korvel::terminal
