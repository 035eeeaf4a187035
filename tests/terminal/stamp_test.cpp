// SPDX-License-Identifier: GPL-3.0-or-later
// Where the terminal's time stamps go: at each line's first character, across
// reads, and before each read in binary mode.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "terminal/terminal_stamp.h"

namespace korvel::terminal {
namespace {

struct Read {
    std::string shown;
    bool binary = false;
    bool stamped = true;  // false: stamps are off for this read
};

struct StampCase {
    const char* name;
    std::vector<Read> reads;
    std::string expected;  // read k's stamp is "<k> "
};

class Stamping : public ::testing::TestWithParam<StampCase> {};

TEST_P(Stamping, StampsEachLineOnce) {
    LineStamper stamper;
    std::string out;
    int k = 1;
    for (const Read& read : GetParam().reads) {
        const std::string stamp = read.stamped ? "<" + std::to_string(k) + "> " : "";
        out += stamper.Take(read.shown, read.binary, stamp);
        ++k;
    }
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stamping,
    ::testing::Values(StampCase{"LinesOfOneRead", {{"one\ntwo\n"}}, "<1> one\n<1> two\n"},
                      StampCase{"LineGoesOnInTheNextRead", {{"ab"}, {"c\nd"}}, "<1> abc\n<2> d"},
                      StampCase{"CrLfSplitBetweenReads", {{"a\r"}, {"\nb"}}, "<1> a\r\n<2> b"},
                      StampCase{"LfCrIsOneBreak", {{"a\n\rb"}}, "<1> a\n\r<1> b"},
                      StampCase{"LoneCrEndsALine", {{"a\rb"}}, "<1> a\r<1> b"},
                      StampCase{"EmptyLinesAreStamped", {{"\n\n"}}, "<1> \n<1> \n"},
                      StampCase{"CrLfCrLfIsTwoBreaks", {{"\r\n\r\nx"}}, "<1> \r\n<1> \r\n<1> x"},
                      StampCase{"UnstampedTextIsFollowed", {{"a", false, false}, {"\nb"}}, "a\n<2> b"},
                      StampCase{"EachBinaryReadOnALine", {{"41 ", true}, {"42 43 ", true}}, "<1> 41 \n<2> 42 43 "},
                      StampCase{"BinaryAfterAnOpenTextLine", {{"a"}, {"41 ", true}}, "<1> a\n<2> 41 "},
                      StampCase{"BinaryAfterALineEnd", {{"a\n"}, {"41 ", true}}, "<1> a\n<2> 41 "},
                      StampCase{"BinaryUnstampedAddsNoBreak", {{"41 ", true, false}, {"42 ", true, false}}, "41 42 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineStamp, LocalTimeToTheMillisecond) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 7;
    local.tm_min = 5;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);
    EXPECT_EQ(LineStamp(when), "[07:05:09.042] ");
}

TEST(LineStamper, ResetStartsALine) {
    LineStamper stamper;
    EXPECT_EQ(stamper.Take("ab", false, "<1> "), "<1> ab");
    stamper.Reset();
    EXPECT_EQ(stamper.Take("c", false, "<2> "), "<2> c");
}

}  // namespace
}  // namespace korvel::terminal
