// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One Intel HEX record as a line of a file, checksum and line feed included.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvel::test_support {

inline std::string HexLine(uint16_t address, const std::vector<uint8_t>& data, uint8_t type = 0x00) {
    char field[16];
    std::snprintf(field, sizeof field, ":%02X%04X%02X", unsigned(data.size()), unsigned(address), unsigned(type));
    std::string line = field;
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (uint8_t byte : data) {
        std::snprintf(field, sizeof field, "%02X", unsigned(byte));
        line += field;
        sum += byte;
    }
    std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + field;
}

}  // namespace korvel::test_support
