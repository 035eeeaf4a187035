// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842 ROM loader's packets and the Intel HEX line parser: free functions
// without state, with no input or output of their own.
#include <cstdint>

struct hexfile_str {
    uint8_t count = 0;     // data bytes on the line
    uint16_t address = 0;  // load address
    uint8_t type = 0;      // record type: 00 data, 01 end of file, ...
    uint8_t data[64] = {};
    uint8_t checksum = 0;
};

constexpr uint8_t LOADER_ACK = 0x06;
constexpr int kHexMaxDataBytes = 64;
constexpr int kMaxPacketSize = 72;  // a W packet with 64 data bytes

// Checksum of the packet whose count byte N stands at `countByte`: the two's
// complement of the sum of N and the N bytes after it.
uint8_t PacketChecksum(const uint8_t* countByte);

// A `W` packet for one data record; `buffer` holds at least kMaxPacketSize bytes.
// Returns the packet length, count + 8.
uint8_t BuildWritePacket(uint8_t* buffer, const hexfile_str& record);

// The `C` (erase program flash) packet; `buffer` holds at least 5 bytes. Returns 5.
uint8_t BuildErasePacket(uint8_t* buffer);

// The `A` (erase program and data flash) packet; `buffer` holds at least 5 bytes. Returns 5.
uint8_t BuildEraseAllPacket(uint8_t* buffer);

// The loader's bit rates and the timer 3 values that make them from its
// 8.388608 MHz core clock: 2·fcore / (2^(DIV−1)·(T3FD+64)), DIV = T3CON & 7.
struct LoaderSpeed {
    uint32_t baudRate;
    uint8_t t3con;
    uint8_t t3fd;
};
// The entry for `baudRate` (230400, 115200 or 57600), or nullptr.
const LoaderSpeed* FindLoaderSpeed(uint32_t baudRate);

// The `B` (change bit rate) packet; `buffer` holds at least 7 bytes. Returns 7.
uint8_t BuildSpeedPacket(uint8_t* buffer, const LoaderSpeed& speed);

constexpr int kLoaderPageSize = 256;
constexpr int kPagePacketSize = kLoaderPageSize + 4;
// The page write: 07 'Q' page, 256 bytes, and a checksum that makes the page
// number, the data and itself sum to 0 mod 256. `buffer` holds at least
// kPagePacketSize bytes. Returns kPagePacketSize.
int BuildPagePacket(uint8_t* buffer, uint8_t page, const uint8_t* data);

constexpr int kDataPageSize = 4;
// The `E` packet: one 4-byte page of data flash, its 24-bit page number being
// the address / 4; `buffer` holds at least 12 bytes. Returns 12.
uint8_t BuildDataWritePacket(uint8_t* buffer, uint32_t page, const uint8_t* data);

// Parses one zero-terminated Intel HEX line (line end included as read).
// 0: well formed; -1: not a colon line, or a line that cannot be a record (more
// than 64 data bytes, too short for its count, a non-hex digit in a field);
// -2: the checksum does not match (the fields are filled all the same).
int ParseHexLine(const char* line, hexfile_str& record);
