#include "text/log_line.h"

#include <clocale>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "text/utf8.h"

namespace korvel::text {

std::string LocaleTimeSeparator() { return platform::LocaleTimeSeparator(); }

std::string LogTimestamp(std::chrono::system_clock::time_point when, std::string_view separator) {
    const auto since = when.time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::tm local = platform::LocalTime(seconds);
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
