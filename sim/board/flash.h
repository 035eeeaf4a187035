// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842's Flash/EE: 62 kB of program memory and 4 kB of data memory.
// Erasing sets bytes to 0xFF; programming can only clear bits, as real flash.
#include <array>
#include <cstdint>
#include <span>

#include "chip/aduc842.h"

namespace korvel::sim {

class Flash {
public:
    static constexpr uint32_t kProgramSize = chip::kProgramFlashSize;
    static constexpr uint32_t kDataSize = chip::kDataFlashSize;
    static constexpr uint32_t kImageSize = kProgramSize + kDataSize;

    Flash() { image_.fill(0xFF); }

    std::span<const uint8_t> Program() const { return {image_.data(), kProgramSize}; }
    std::span<const uint8_t> Data() const { return {image_.data() + kProgramSize, kDataSize}; }
    // The data memory as the chip's own Flash/EE controller reaches it.
    uint8_t* DataBytes() { return image_.data() + kProgramSize; }
    // Program memory, then data memory: the layout of a flash file.
    std::span<const uint8_t> Image() const { return image_; }
    // False, leaving the flash as it was, unless `image` is kImageSize bytes.
    bool SetImage(std::span<const uint8_t> image);

    void EraseProgram();
    void EraseData();
    // Programs program memory from `address` on: each byte becomes what was
    // there AND the new value. False, with nothing written, past the end.
    bool ProgramBytes(uint32_t address, std::span<const uint8_t> bytes);
    // The same for data memory, for tests and tools.
    bool ProgramDataBytes(uint32_t address, std::span<const uint8_t> bytes);

    // Bytes of program memory that are not 0xFF.
    uint32_t ProgrammedBytes() const;

    bool operator==(const Flash&) const = default;

private:
    bool ProgramRegion(uint32_t base, uint32_t size, uint32_t address, std::span<const uint8_t> bytes);

    std::array<uint8_t, kImageSize> image_;
};

}  // namespace korvel::sim
