// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/Aduc842_prog_utils.h"

namespace {

struct LineCase {
    const char* name;
    std::string line;
    int result;
    uint8_t count = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    std::vector<uint8_t> data = {};
};

std::string SixtyFourByteLine() {
    std::string line = ":40010000";
    unsigned sum = 0x40 + 0x01;
    for (int i = 0; i < 64; ++i) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", i);
        line += digits;
        sum += i;
    }
    char checksum[3];
    snprintf(checksum, sizeof checksum, "%02X", (256 - sum % 256) % 256);
    return line + checksum + "\n";
}

std::vector<uint8_t> Iota64() {
    std::vector<uint8_t> v(64);
    for (int i = 0; i < 64; ++i) v[i] = uint8_t(i);
    return v;
}

TEST(HexLine, ParsesAndRefuses) {
    const LineCase cases[] = {
        {"end of file", ":00000001FF\n", 0, 0, 0x0000, 1},
        {"data", ":03000000020030CB\n", 0, 3, 0x0000, 0, {0x02, 0x00, 0x30}},
        {"lower-case digits",
         ":10000000abcdef0123456789abcdef012345678970\n",
         0,
         16,
         0x0000,
         0,
         {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}},
        {"carriage return before line feed", ":03000000020030CB\r\n", 0, 3, 0x0000, 0, {0x02, 0x00, 0x30}},
        {"text after the checksum ignored", ":00000001FF trailing\n", 0, 0, 0, 1},
        {"64 data bytes", SixtyFourByteLine(), 0, 64, 0x0100, 0, Iota64()},
        {"address digits, most significant first", ":01ABCD004245\n", 0, 1, 0xABCD, 0, {0x42}},
        {"checksum off by one keeps the fields", ":03000000020030CC\n", -2, 3, 0x0000, 0, {0x02, 0x00, 0x30}},
        {"empty line", "", -1},
        {"only a line feed", "\n", -1},
        {"blank before the colon", " :00000001FF\n", -1},
        {"more than 64 data bytes", ":41000000" + std::string(2 * 65, '0') + "BF\n", -1},
        {"line shorter than its count", ":10000000AB\n", -1},
        {"cut inside the address", ":0300\n", -1},
        {"non-hex digit in the data", ":0300000002G03099\n", -1},
        {"non-hex digit in the checksum", ":00000001FZ\n", -1},
        {"missing checksum", ":00000001\n", -1},
    };
    for (const auto& c : cases) {
        hexfile_str record;
        record.count = 0xEE;  // a marker: refusals with -1 leave the record alone
        const int result = ParseHexLine(c.line.c_str(), record);
        EXPECT_EQ(result, c.result) << c.name;
        if (result == -1) {
            EXPECT_EQ(record.count, 0xEE) << c.name;
            continue;
        }
        EXPECT_EQ(record.count, c.count) << c.name;
        EXPECT_EQ(record.address, c.address) << c.name;
        EXPECT_EQ(record.type, c.type) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.count), c.data) << c.name;
    }
}

TEST(HexLine, NeverReadsPastTheTextEnd) {
    // Every prefix of a valid line sits at the end of its own allocation, so
    // AddressSanitizer catches a read past the terminator.
    const std::string full = ":10000000abcdef0123456789abcdef0123456789bc";
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<char> exact(full.begin(), full.begin() + n);
        exact.push_back('\0');
        hexfile_str record;
        EXPECT_EQ(ParseHexLine(exact.data(), record), -1) << "prefix of " << n;
    }
}

}  // namespace
