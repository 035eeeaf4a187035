// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What --json prints: one JSON object per line on standard output.
#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// `utf8` as a JSON string, quotes included; control characters escaped.
std::string JsonQuoted(std::string_view utf8);

// Builds one object: {"event":KIND,"board":BOARD, ...members in call order}.
class JsonEvent {
public:
    JsonEvent(std::string_view kind, std::string_view board);
    JsonEvent& Add(std::string_view key, std::string_view value);
    JsonEvent& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
    JsonEvent& Add(std::string_view key, long long value);
    JsonEvent& Add(std::string_view key, double value);
    // An array of strings.
    JsonEvent& Add(std::string_view key, const std::vector<std::string>& values);
    // Writes the object and a line feed to standard output at once.
    void Write() const;
    std::string Text() const { return text_ + "}"; }

private:
    std::string text_;
};

}  // namespace korvel::cli
