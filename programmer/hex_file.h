#pragma once
// The reading phase of a programming run: the whole Intel HEX file is read and
// validated before the board is touched.
#include <string>
#include <vector>

#include "Aduc842_prog_utils.h"

namespace korvel::programmer {

struct HexRecord {
    hexfile_str record;
    int line = 0;  // 1-based line of the file, quoted by the write phase's messages
};

struct HexFile {
    bool ok = false;
    std::string error;  // the log line (UTF-8) when !ok
    std::vector<HexRecord> records;
};

// Longest line read at once, its line feed included.
constexpr int kMaxLineLength = 1022;
// More data records than this cannot be a firmware for a 64 kB address space
// (even one byte a record); such a file is refused rather than held in memory.
constexpr size_t kMaxRecords = 65536;

HexFile ReadHexFile(const std::string& path);

}  // namespace korvel::programmer
