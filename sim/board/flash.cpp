// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/flash.h"

#include <algorithm>

namespace korvel::sim {

bool Flash::SetImage(std::span<const uint8_t> image) {
    if (image.size() != kImageSize) return false;
    std::copy(image.begin(), image.end(), image_.begin());
    return true;
}

void Flash::EraseProgram() { std::fill_n(image_.begin(), kProgramSize, uint8_t{0xFF}); }

void Flash::EraseData() { std::fill(image_.begin() + kProgramSize, image_.end(), uint8_t{0xFF}); }

bool Flash::ProgramBytes(uint32_t address, std::span<const uint8_t> bytes) {
    return ProgramRegion(0, kProgramSize, address, bytes);
}

bool Flash::ProgramDataBytes(uint32_t address, std::span<const uint8_t> bytes) {
    return ProgramRegion(kProgramSize, kDataSize, address, bytes);
}

bool Flash::ProgramRegion(uint32_t base, uint32_t size, uint32_t address, std::span<const uint8_t> bytes) {
    if (address > size || bytes.size() > size - address) return false;
    for (size_t i = 0; i < bytes.size(); ++i) image_[base + address + i] &= bytes[i];
    return true;
}

uint32_t Flash::ProgrammedBytes() const {
    const auto program = Program();
    return static_cast<uint32_t>(std::count_if(program.begin(), program.end(), [](uint8_t b) { return b != 0xFF; }));
}

}  // namespace korvel::sim
