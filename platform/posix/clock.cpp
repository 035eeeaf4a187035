// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <langinfo.h>

namespace korvel::platform {

std::string LocaleTimeSeparator() {
    // The separator is what stands between the hour and the minute fields of
    // the locale's time format, e.g. "%H:%M:%S" or "%H.%M.%S".
    const std::string format = nl_langinfo(T_FMT);
    for (size_t i = 0; i + 2 < format.size(); ++i) {
        if (format[i] == '%' &&
            (format[i + 1] == 'H' || format[i + 1] == 'I' || format[i + 1] == 'k' || format[i + 1] == 'l')) {
            const size_t end = format.find('%', i + 2);
            if (end != std::string::npos && end > i + 2) return format.substr(i + 2, end - i - 2);
        }
    }
    return ":";
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace korvel::platform
