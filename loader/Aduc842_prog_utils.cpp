// SPDX-License-Identifier: GPL-3.0-or-later
#include "loader/Aduc842_prog_utils.h"

#include <cstring>

#include "text/hex_digit.h"

uint8_t PacketChecksum(const uint8_t* countByte) {
    const unsigned n = countByte[0];
    uint8_t acc = 0;
    for (unsigned i = 0; i <= n; ++i) acc = uint8_t(acc - countByte[i]);
    return acc;
}

uint8_t BuildWritePacket(uint8_t* buffer, const hexfile_str& record) {
    const uint8_t count = record.count <= kHexMaxDataBytes ? record.count : kHexMaxDataBytes;
    buffer[0] = 0x07;
    buffer[1] = 0x0E;
    buffer[2] = uint8_t(count + 4);
    buffer[3] = 'W';
    buffer[4] = 0x00;
    buffer[5] = uint8_t(record.address >> 8);
    buffer[6] = uint8_t(record.address & 0xFF);
    std::memcpy(buffer + 7, record.data, count);
    buffer[7 + count] = PacketChecksum(buffer + 2);
    return uint8_t(count + 8);
}

uint8_t BuildErasePacket(uint8_t* buffer) {
    buffer[0] = 0x07;
    buffer[1] = 0x0E;
    buffer[2] = 0x01;
    buffer[3] = 'C';
    buffer[4] = PacketChecksum(buffer + 2);
    return 5;
}

uint8_t BuildEraseAllPacket(uint8_t* buffer) {
    BuildErasePacket(buffer);
    buffer[3] = 'A';
    buffer[4] = PacketChecksum(buffer + 2);
    return 5;
}

const LoaderSpeed* FindLoaderSpeed(uint32_t baudRate) {
    static constexpr LoaderSpeed kSpeeds[] = {{230400, 0x81, 0x09}, {115200, 0x82, 0x09}, {57600, 0x83, 0x09}};
    for (const LoaderSpeed& speed : kSpeeds)
        if (speed.baudRate == baudRate) return &speed;
    return nullptr;
}

uint8_t BuildSpeedPacket(uint8_t* buffer, const LoaderSpeed& speed) {
    buffer[0] = 0x07;
    buffer[1] = 0x0E;
    buffer[2] = 0x03;
    buffer[3] = 'B';
    buffer[4] = speed.t3con;
    buffer[5] = speed.t3fd;
    buffer[6] = PacketChecksum(buffer + 2);
    return 7;
}

int BuildPagePacket(uint8_t* buffer, uint8_t page, const uint8_t* data) {
    buffer[0] = 0x07;
    buffer[1] = 'Q';
    buffer[2] = page;
    std::memcpy(buffer + 3, data, kLoaderPageSize);
    uint8_t sum = 0;
    for (int i = 2; i < 3 + kLoaderPageSize; ++i) sum = uint8_t(sum + buffer[i]);
    buffer[3 + kLoaderPageSize] = uint8_t(-sum);
    return kPagePacketSize;
}

uint8_t BuildDataWritePacket(uint8_t* buffer, uint32_t page, const uint8_t* data) {
    buffer[0] = 0x07;
    buffer[1] = 0x0E;
    buffer[2] = 0x08;
    buffer[3] = 'E';
    buffer[4] = uint8_t(page >> 16);
    buffer[5] = uint8_t(page >> 8);
    buffer[6] = uint8_t(page);
    std::memcpy(buffer + 7, data, kDataPageSize);
    buffer[11] = PacketChecksum(buffer + 2);
    return 12;
}

namespace {

// Reads `digits` hex digits at `text`; false on a non-digit (the terminating
// NUL included, so a short line is never read past its end).
bool ReadHex(const char* text, int digits, unsigned& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = korvel::text::HexDigitValue(text[i]);
        if (d < 0) return false;
        value = value * 16 + unsigned(d);
    }
    return true;
}

}  // namespace

int ParseHexLine(const char* line, hexfile_str& record) {
    if (line[0] != ':') return -1;
    unsigned count, address, type, checksum;
    if (!ReadHex(line + 1, 2, count) || count > kHexMaxDataBytes) return -1;
    if (!ReadHex(line + 3, 4, address) || !ReadHex(line + 7, 2, type)) return -1;
    // Check the whole line before filling the record, so a refusal leaves it as it was.
    for (unsigned i = 0; i <= count; ++i) {
        unsigned byte;
        if (!ReadHex(line + 9 + 2 * i, 2, byte)) return -1;
    }
    record.count = uint8_t(count);
    record.address = uint16_t(address);
    record.type = uint8_t(type);
    unsigned sum = count + (address & 0xFF) + (address >> 8) + type;
    for (unsigned i = 0; i < count; ++i) {
        unsigned byte;
        ReadHex(line + 9 + 2 * i, 2, byte);
        record.data[i] = uint8_t(byte);
        sum += byte;
    }
    ReadHex(line + 9 + 2 * count, 2, checksum);
    record.checksum = uint8_t(checksum);
    return ((sum + checksum) & 0xFF) == 0 ? 0 : -2;
}
