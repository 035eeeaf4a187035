// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/log_line.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <ctime>

#include "text/utf8.h"

namespace korvel::text {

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

std::string LogTimestamp(std::chrono::system_clock::time_point when, std::string_view separator) {
    const auto since = when.time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    char hh[16], nn[16], ss[32];
    std::snprintf(hh, sizeof hh, "%02d", local.tm_hour);
    std::snprintf(nn, sizeof nn, "%02d", local.tm_min);
    std::snprintf(ss, sizeof ss, "%02d.%03d", local.tm_sec, int(ms < 0 ? ms + 1000 : ms));
    std::string stamp = date;
    stamp.append(hh).append(separator).append(nn).append(separator).append(ss);
    return stamp;
}

std::string LogLine(std::string_view stamp, std::string_view message) {
    const size_t nul = message.find('\0');
    if (nul != std::string_view::npos) message = message.substr(0, nul);
    std::string line;
    line.reserve(stamp.size() + message.size() + 4);
    line.append("[").append(stamp).append("]: ").append(message);
    return line;
}

std::string QuotedText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Char c = DecodeUtf8(utf8);
        const bool control = c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F);
        if (c.valid && !control)
            out.append(utf8.substr(0, c.length));
        else
            out += '?';
        utf8.remove_prefix(c.length);
    }
    return out;
}

}  // namespace korvel::text
