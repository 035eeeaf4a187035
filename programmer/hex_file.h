// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reading phase of a programming run: the whole Intel HEX file is read and
// validated before the board is touched.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "chip/aduc842.h"
#include "loader/Aduc842_prog_utils.h"

namespace korvel::programmer {

struct HexRecord {
    hexfile_str record;
    int line = 0;  // 1-based line of the file, quoted by the write phase's messages
};

// The file's data records in file order, or the log line (UTF-8) that refuses it.
using HexFile = Result<std::vector<HexRecord>>;

// Longest line read at once, its line feed included (a CR before it is not counted).
constexpr int kMaxLineLength = 1022;
// The chip's program memory and data memory: a file's data records must land
// below the size of the memory it is for.
constexpr uint32_t kProgramMemorySize = chip::kProgramFlashSize;
constexpr uint32_t kDataMemorySize = chip::kDataFlashSize;
enum class HexMemory { Program, Data };
// More data records than this cannot be a firmware for a 64 kB address space
// (even one byte a record); such a file is refused rather than held in memory.
constexpr size_t kMaxRecords = 65536;

HexFile ReadHexFile(const std::string& path, HexMemory memory = HexMemory::Program);

}  // namespace korvel::programmer
