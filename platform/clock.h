// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's local time and how the user's locale writes it.
#include <ctime>
#include <string>

namespace korvel::platform {

// What stands between the hours and the minutes in the locale's time of day
// (":" for "%H:%M:%S", "." for "%H.%M.%S"); ":" when the locale says nothing.
std::string LocaleTimeSeparator();

std::tm LocalTime(std::time_t when);

}  // namespace korvel::platform
