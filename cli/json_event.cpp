// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/json_event.h"

#include <charconv>
#include <cstdio>
#include <mutex>

#include "cli/console_host.h"
#include "platform/console.h"
#include "text/format.h"
#include "text/utf8.h"

namespace korvel::cli {

// Builds JSON objects as text, one member at a time, and prints each as a single line. The
// constructor leaves the object open, each Add appends a comma and a member, and Text supplies the
// closing brace on a copy, so an event can be read and then extended. Keys and strings pass
// through JsonQuoted, which keeps quotes, control characters and broken UTF-8 from spoiling the
// line. Keys are not checked for duplicates.
std::string JsonQuoted(std::string_view utf8) {
    std::string out = "\"";
    while (!utf8.empty()) {
        // Whatever the text's source (a file name, a system message in
        // another locale), what is not UTF-8 becomes U+FFFD.
        const text::Utf8Char c = text::DecodeUtf8(utf8);
        // Taken before the prefix is removed, since afterwards the view starts at the next
        // character.
        const std::string_view bytes = utf8.substr(0, c.length);
        utf8.remove_prefix(c.length);
        if (!c.valid) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (c.codePoint) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c.codePoint < 0x20)
                    out += text::Format("\\u%04x", unsigned(c.codePoint));
                else
                    out += bytes;
        }
    }
    return out + "\"";
}

JsonEvent::JsonEvent(std::string_view kind, std::string_view board)
    : text_("{\"event\":" + JsonQuoted(kind) + ",\"board\":" + JsonQuoted(board)) {}

JsonEvent& JsonEvent::Add(std::string_view key, std::string_view value) {
    text_ += "," + JsonQuoted(key) + ":" + JsonQuoted(value);
    return *this;
}

JsonEvent& JsonEvent::Add(std::string_view key, const std::vector<std::string>& values) {
    text_ += "," + JsonQuoted(key) + ":[";
    // The comma goes before every element but the first, so an empty list gives [].
    for (size_t i = 0; i < values.size(); ++i) text_ += (i ? "," : "") + JsonQuoted(values[i]);
    text_ += "]";
    return *this;
}

JsonEvent& JsonEvent::Add(std::string_view key, long long value) {
    text_ += "," + JsonQuoted(key) + ":" + std::to_string(value);
    return *this;
}

JsonEvent& JsonEvent::Add(std::string_view key, double value) {
    // A machine reads it: the decimal point whatever the user's locale.
    char number[64];
    // Three decimals, so 0.5 becomes 0.500. to_chars adds no terminating zero, hence the string is
    // built up to the returned end.
    const auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 3).ptr;
    text_ += "," + JsonQuoted(key) + ":" + std::string(number, end);
    return *this;
}

void JsonEvent::Write() const {
    const std::string line = Text() + "\n";
    // The lock covers the write and the flush, so lines from several threads don't mix.
    std::lock_guard lock(OutputMutex());
    platform::WriteText(stdout, line);
    std::fflush(stdout);
}

}  // namespace korvel::cli
