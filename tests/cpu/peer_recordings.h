// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the recordings s51 made of the peer programs (tests/fixtures/cpu).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::test_support {

inline std::string ReadRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// s51's "dump /h iram 0 0xff 16": sixteen lines "0xNN b0 b1 ... b15".
inline std::vector<uint8_t> ReadRamDump(const std::string& path) {
    std::istringstream in(ReadRecording(path));
    std::vector<uint8_t> ram;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string address;
        fields >> address;
        for (int i = 0; i < 16; ++i) {
            unsigned v = 0;
            fields >> std::hex >> v;
            ram.push_back(static_cast<uint8_t>(v));
        }
    }
    return ram;
}

}  // namespace korvel::test_support
