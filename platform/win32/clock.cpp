// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace korvel::platform {

std::string LocaleTimeSeparator() {
    // The user's time format, e.g. "HH:mm:ss" or "H.mm.ss": what follows the hours.
    wchar_t format[80] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, format, int(std::size(format))) <= 0)
        return ":";
    const std::wstring text = format;
    const size_t hours = text.find_first_of(L"Hh");
    if (hours == std::wstring::npos) return ":";
    const size_t after = text.find_first_not_of(L"Hh", hours);
    const size_t minutes = text.find(L'm', after);
    if (after == std::wstring::npos || minutes == std::wstring::npos || minutes == after) return ":";
    return Utf8(text.substr(after, minutes - after));
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

}  // namespace korvel::platform
