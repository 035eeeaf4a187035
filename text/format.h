// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// printf-style formatting into a std::string (UTF-8 in, UTF-8 out). Messages are
// always arguments of a format, never formats themselves.
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace korvel::text {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline std::string
Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

// A number with a fraction as the Russian texts write it, `digits` digits after
// the decimal comma: Decimal(2.097152, 6) is "2,097152". Every fraction shown
// to the user goes through here; time stamps (hh:mm:ss.zzz) and JSON keep their point.
// Independent of the C locale, which a toolkit may have set from the system.
inline std::string Decimal(double value, int digits) {
    char buffer[400];  // the widest double in fixed notation, with its fraction
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits < 0 ? 0 : digits);
    if (ec != std::errc()) return "?";
    std::string text(buffer, end);
    if (const auto point = text.find('.'); point != std::string::npos) text[point] = ',';
    return text;
}

}  // namespace korvel::text
