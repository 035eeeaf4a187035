// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole file's bytes in and out, exactly as they are.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvel::test_support {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file and writes `bytes` into it.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace korvel::test_support
