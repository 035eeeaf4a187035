// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "loader/Aduc842_prog_utils.h"

namespace {

std::vector<uint8_t> WritePacket(uint16_t address, std::vector<uint8_t> data) {
    hexfile_str record;
    record.count = uint8_t(data.size());
    record.address = address;
    std::copy(data.begin(), data.end(), record.data);
    uint8_t buffer[256] = {};
    const uint8_t length = BuildWritePacket(buffer, record);
    return {buffer, buffer + length};
}

std::vector<uint8_t> ErasePacket() {
    uint8_t buffer[256] = {};
    const uint8_t length = BuildErasePacket(buffer);
    return {buffer, buffer + length};
}

template <typename Builder>
std::vector<uint8_t> Built(Builder build) {
    uint8_t buffer[kPagePacketSize] = {};
    const int length = build(buffer);
    return {buffer, buffer + length};
}

struct PacketCase {
    const char* name;
    std::vector<uint8_t> built;
    std::vector<uint8_t> expected;
};

TEST(LoaderPackets, BuildTheLoaderBytes) {
    std::vector<uint8_t> full(64);
    std::iota(full.begin(), full.end(), uint8_t(0));
    std::vector<uint8_t> fullPacket = {0x07, 0x0E, 0x44, 0x57, 0x00, 0xAB, 0xCD};
    fullPacket.insert(fullPacket.end(), full.begin(), full.end());
    unsigned sum = 0x44 + 0x57 + 0xAB + 0xCD + std::accumulate(full.begin(), full.end(), 0u);
    fullPacket.push_back(uint8_t(-sum));

    const PacketCase cases[] = {
        {"erase", ErasePacket(), {0x07, 0x0E, 0x01, 0x43, 0xBC}},
        {"three bytes at 0",
         WritePacket(0x0000, {0x02, 0x00, 0x30}),
         {0x07, 0x0E, 0x07, 0x57, 0x00, 0x00, 0x00, 0x02, 0x00, 0x30, 0x70}},
        {"empty record", WritePacket(0x1234, {}), {0x07, 0x0E, 0x04, 0x57, 0x00, 0x12, 0x34, 0x5F}},
        {"64 bytes, high address first", WritePacket(0xABCD, full), fullPacket},
        {"erase all", Built([](uint8_t* b) { return BuildEraseAllPacket(b); }), {0x07, 0x0E, 0x01, 0x41, 0xBE}},
        {"speed 230400",
         Built([](uint8_t* b) { return BuildSpeedPacket(b, *FindLoaderSpeed(230400)); }),
         {0x07, 0x0E, 0x03, 0x42, 0x81, 0x09, 0x31}},
        {"speed 115200",
         Built([](uint8_t* b) { return BuildSpeedPacket(b, *FindLoaderSpeed(115200)); }),
         {0x07, 0x0E, 0x03, 0x42, 0x82, 0x09, 0x30}},
        {"speed 57600",
         Built([](uint8_t* b) { return BuildSpeedPacket(b, *FindLoaderSpeed(57600)); }),
         {0x07, 0x0E, 0x03, 0x42, 0x83, 0x09, 0x2F}},
        {"data page 0x123",
         Built([](uint8_t* b) {
             const uint8_t data[] = {1, 2, 3, 4};
             return BuildDataWritePacket(b, 0x123, data);
         }),
         {0x07, 0x0E, 0x08, 0x45, 0x00, 0x01, 0x23, 0x01, 0x02, 0x03, 0x04, 0x85}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
    EXPECT_EQ(fullPacket.size(), 72u);
}

TEST(LoaderPackets, PageWriteSumsToZeroFromThePageNumber) {
    std::vector<uint8_t> data(kLoaderPageSize);
    std::iota(data.begin(), data.end(), uint8_t(7));
    const auto packet = Built([&](uint8_t* b) { return BuildPagePacket(b, 0xF7, data.data()); });
    ASSERT_EQ(packet.size(), 260u);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 3), (std::vector<uint8_t>{0x07, 'Q', 0xF7}));
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 3, packet.end() - 1), data);
    EXPECT_EQ(std::accumulate(packet.begin() + 2, packet.end(), 0u) % 256, 0u);
    EXPECT_EQ(FindLoaderSpeed(9600), nullptr);
}

TEST(LoaderPackets, EveryPacketSumsToZeroFromTheCountByte) {
    for (unsigned count = 0; count <= 64; ++count) {
        std::vector<uint8_t> data(count);
        for (unsigned i = 0; i < count; ++i) data[i] = uint8_t(i * 37 + count * 11 + 0xA5);
        for (uint16_t address : {0x0000, 0x00FF, 0x7F80, 0xF7FF, 0xFFFF}) {
            const auto packet = WritePacket(address, data);
            ASSERT_EQ(packet.size(), count + 8);
            const unsigned sum = std::accumulate(packet.begin() + 2, packet.end(), 0u);
            EXPECT_EQ(sum % 256, 0u) << "count " << count << " address " << address;
        }
    }
    const auto erase = ErasePacket();
    EXPECT_EQ(std::accumulate(erase.begin() + 2, erase.end(), 0u) % 256, 0u);
}

}  // namespace
