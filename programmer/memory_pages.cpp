// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmer/memory_pages.h"

#include <algorithm>

namespace korvel::programmer {

std::vector<MemoryPage> Paginate(const std::vector<HexRecord>& records, uint32_t pageSize, uint32_t memorySize) {
    std::vector<uint8_t> image(memorySize, 0xFF);
    std::vector<int> firstLine(memorySize / pageSize, 0);
    for (const HexRecord& item : records) {
        const hexfile_str& r = item.record;
        // The reading phase keeps every record inside the memory.
        if (uint32_t(r.address) + r.count > memorySize) continue;
        for (uint32_t i = 0; i < r.count; ++i) image[r.address + i] = r.data[i];
        if (r.count == 0) continue;
        for (uint32_t page = r.address / pageSize; page <= (r.address + r.count - 1u) / pageSize; ++page)
            if (firstLine[page] == 0) firstLine[page] = item.line;
    }
    std::vector<MemoryPage> pages;
    for (uint32_t page = 0; page < firstLine.size(); ++page) {
        const auto begin = image.begin() + long(page * pageSize);
        const auto end = begin + long(pageSize);
        if (firstLine[page] == 0 || std::all_of(begin, end, [](uint8_t b) { return b == 0xFF; })) continue;
        pages.push_back({page, std::vector<uint8_t>(begin, end), firstLine[page]});
    }
    return pages;
}

}  // namespace korvel::programmer
