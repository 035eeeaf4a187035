// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "text/log_line.h"

namespace {

using namespace korvel::text;

std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(ms);
}

TEST(LogLine, StampAndLine) {
    const auto when = LocalTime(2015, 3, 7, 14, 5, 9, 42);
    EXPECT_EQ(LogTimestamp(when, ":"), "2015-03-07 14:05:09.042");
    EXPECT_EQ(LogTimestamp(when, "."), "2015-03-07 14.05.09.042");
    EXPECT_EQ(LogLine(LogTimestamp(when, ":"), "Сброс выполнен успешно."),
              "[2015-03-07 14:05:09.042]: Сброс выполнен успешно.");
    EXPECT_EQ(LogTimestamp(LocalTime(2026, 12, 31, 23, 59, 59, 999), ":"), "2026-12-31 23:59:59.999");
    EXPECT_EQ(LogTimestamp(LocalTime(2026, 1, 1, 0, 0, 0, 0), ":"), "2026-01-01 00:00:00.000");
}

TEST(LogLine, MessageIsNeverAFormatAndEndsAtNul) {
    EXPECT_EQ(LogLine("S", ""), "[S]: ");
    EXPECT_EQ(LogLine("S", "100% %s %d"), "[S]: 100% %s %d");
    EXPECT_EQ(LogLine("S", std::string("ab\0cd", 5)), "[S]: ab");
}

TEST(LogLine, SeparatorComesFromTheLocale) {
    EXPECT_EQ(LocaleTimeSeparator(), ":");  // the C locale
}

}  // namespace
