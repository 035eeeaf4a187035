// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds English left in a Russian message: the Latin words of a line that are
// neither names the message may carry (protocols, commands, status names)
// nor taken from the failure's own parameters.
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::test_support {

// Runs of ASCII letters, digits and '_' that hold a letter.
inline std::vector<std::string> LatinWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool letter = false;
    const auto flush = [&] {
        if (letter) words.push_back(word);
        word.clear();
        letter = false;
    };
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && (std::isalnum(u) || c == '_')) {
            word += c;
            letter = letter || std::isalpha(u);
        } else {
            flush();
        }
    }
    flush();
    return words;
}

// The names a Russian message of this program may carry as they are.
inline const std::set<std::string>& AllowedLatinNames() {
    static const std::set<std::string> names = {
        "RFC",     "rfc2217", "ser2net", "telnet", "accepter", "etc",     "yaml",  "sudo",
        "usermod", "aG",      "USER",    "DTR",    "RTS",      "USB",     "UART",  "COM",
        "IP",      "errno",   "FTD2XX",  "DLL",    "FTDI",     "Winsock", "bench7"};  // the example address of the
                                                                                      // address line
    return names;
}

// The Latin words of `line` that are not allowed names, not the device's
// status names and not words of `parameters` (the path, the system's text).
inline std::vector<std::string> ForeignWords(std::string_view line, const std::vector<std::string>& parameters) {
    std::set<std::string> allowed = AllowedLatinNames();
    for (const std::string& parameter : parameters)
        for (std::string& word : LatinWords(parameter)) allowed.insert(std::move(word));
    std::vector<std::string> foreign;
    for (std::string& word : LatinWords(line)) {
        const bool statusName = word.starts_with("FT_") || word.starts_with("FTDEV_");
        if (!statusName && !allowed.count(word)) foreign.push_back(std::move(word));
    }
    return foreign;
}

}  // namespace korvel::test_support
