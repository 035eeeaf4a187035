// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Validated records laid out as the fixed-size pages a loader command writes.
#include <cstdint>
#include <vector>

#include "programmer/hex_file.h"

namespace korvel::programmer {

struct MemoryPage {
    uint32_t number = 0;        // address / page size
    std::vector<uint8_t> data;  // bytes no record writes are 0xFF
    int line = 0;               // the file line of the first record that writes the page
};

// The pages the records write, in address order. A page that would hold only
// 0xFF is left out: the erased chip has it already.
std::vector<MemoryPage> Paginate(const std::vector<HexRecord>& records, uint32_t pageSize, uint32_t memorySize);

}  // namespace korvel::programmer
