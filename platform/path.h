// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths travel through the program as UTF-8 text; the file system gets them in
// its own form (bytes on Linux, UTF-16 on Windows).
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::platform {

// What ends a folder's name in a path: '/' on Linux; '\\' and '/' on Windows.
inline constexpr const char* kPathSeparators = std::filesystem::path::preferred_separator == '/' ? "/" : "\\/";

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace korvel::platform
