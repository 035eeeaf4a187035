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

// Parses one zero-terminated Intel HEX line (line end included as read).
// 0: well formed; -1: not a colon line, or a line that cannot be a record (more
// than 64 data bytes, too short for its count, a non-hex digit in a field);
// -2: the checksum does not match (the fields are filled all the same).
int ParseHexLine(const char* line, hexfile_str& record);
