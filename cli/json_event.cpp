// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/json_event.h"

#include <cstdio>
#include <mutex>

#include "cli/console_host.h"
#include "text/format.h"
#include "text/utf8.h"

namespace korvel::cli {

std::string JsonQuoted(std::string_view utf8) {
    std::string out = "\"";
    while (!utf8.empty()) {
        const char c = utf8.front();
        const text::Utf8Char decoded = text::DecodeUtf8(utf8);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += text::Format("\\u%04x", unsigned(c));
                else if (!decoded.valid)
                    out += "\xEF\xBF\xBD";  // U+FFFD: a JSON reader rejects bytes that are not UTF-8
                else
                    out += utf8.substr(0, decoded.length);
        }
        utf8.remove_prefix(decoded.length);
    }
    return out + "\"";
}

JsonEvent::JsonEvent(std::string_view kind, std::string_view board)
    : text_("{\"event\":" + JsonQuoted(kind) + ",\"board\":" + JsonQuoted(board)) {}

JsonEvent& JsonEvent::Add(std::string_view key, std::string_view value) {
    text_ += "," + JsonQuoted(key) + ":" + JsonQuoted(value);
    return *this;
}

JsonEvent& JsonEvent::Add(std::string_view key, long long value) {
    text_ += "," + JsonQuoted(key) + ":" + std::to_string(value);
    return *this;
}

JsonEvent& JsonEvent::Add(std::string_view key, double value) {
    text_ += "," + JsonQuoted(key) + ":" + text::Format("%.3f", value);
    return *this;
}

void JsonEvent::Write() const {
    const std::string line = Text() + "\n";
    std::lock_guard lock(OutputMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace korvel::cli
