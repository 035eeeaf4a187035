// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_send.h"

namespace korvel::terminal {
namespace {

struct SendCase {
    const char* name;
    std::string edit;  // UTF-8, as typed
    bool binary;
    std::string bytes;
    int oddDigits;  // -1: no odd-count error
    friend void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }
};

class BuildSendBytesTest : public testing::TestWithParam<SendCase> {};

TEST_P(BuildSendBytesTest, BuildsTheBytes) {
    const SendCase& c = GetParam();
    const SendBytes out = BuildSendBytes(c.edit, c.binary);
    EXPECT_EQ(out.bytes, c.bytes);
    EXPECT_EQ(out.oddDigits, c.oddDigits);
    EXPECT_EQ(out.HasOddDigits(), c.oddDigits >= 0);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Cases, BuildSendBytesTest,
                         testing::Values(SendCase{"TextAt", "AT", false, "\x41\x54\x0A", -1},
                                         SendCase{"TextCyrillic", "Привет", false, "\xCF\xF0\xE8\xE2\xE5\xF2\x0A", -1},
                                         SendCase{"TextOutsideCodePage", "a日", false, "a?\n", -1},
                                         SendCase{"TextEmptySendsNothing", "", false, "", -1},
                                         SendCase{"TextBlanksAreSent", "  ", false, "  \n", -1},
                                         SendCase{"BinarySpaced", "01 02 0A ff", true, "\x01\x02\x0A\xFF", -1},
                                         SendCase{"BinaryRun", "ABCDEF", true, "\xAB\xCD\xEF", -1},
                                         SendCase{"BinaryNul", "00", true, "\0"s, -1},
                                         SendCase{"BinaryColons", "de:ad:BE:ef", true, "\xDE\xAD\xBE\xEF", -1},
                                         SendCase{"BinaryPrefixLeavesOddCount", "0x12", true, "", 3},
                                         SendCase{"BinaryWordLeavesOddCount", "hello", true, "", 1},
                                         SendCase{"BinaryCyrillicLetterIsNoDigit",
                                                  "\u0430"
                                                  "0",
                                                  true, "", 1},
                                         SendCase{"BinaryBlanksSendNothing", "   ", true, "", -1},
                                         SendCase{"BinaryLettersBeyondF", "xyz ghij", true, "", -1},
                                         SendCase{"BinaryEmpty", "", true, "", -1}),
                         [](const testing::TestParamInfo<SendCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvel::terminal
