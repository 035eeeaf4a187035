// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event log's line: "[YYYY-mm-dd hh:nn:ss.zzz]: message", shared by the
// window and the command line.
#include <chrono>
#include <string>
#include <string_view>

namespace korvel::text {

// The time separator of the user's locale (LC_TIME), read when called;
// a colon where the locale gives none.
std::string LocaleTimeSeparator();

// "YYYY-mm-dd hh:nn:ss.zzz" in local time, each ':' being `separator`.
std::string LogTimestamp(std::chrono::system_clock::time_point when, std::string_view separator);

// "[" + stamp + "]: " + message, the message taken up to its first NUL and
// never used as a format.
std::string LogLine(std::string_view stamp, std::string_view message);

// Text from outside the program (what a board or a device says), made fit to
// quote in a log line: every control character (C0, DEL, C1) and every byte of
// malformed UTF-8 becomes '?', so that it cannot steer the terminal the log
// is shown on.
std::string QuotedText(std::string_view utf8);

}  // namespace korvel::text
