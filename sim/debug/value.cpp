// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/value.h"

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"

namespace korvel::sim::debug {

// Read from the register at each call, so a change the program makes to CFG842 counts from the
// next byte on.
bool Memories::XramOn() { return debugger_.Read(Memory::Sfr, sfr::CFG842) & sfr::XRAMEN; }

uint8_t Memories::Read(const Place& place) {
    if (place.memory == Memory::Xram) {
        if (!XramOn()) {
            // The 0xFF alone could pass for stored data; the flag records that the XRAM was off.
            xramOff_ = true;
            return 0xFF;
        }
        if (place.address >= Aduc842Cpu::kXramSize) {
            xramPast_ = true;
            return 0xFF;
        }
    }
    return debugger_.Read(place.memory, place.address);
}

void Memories::Write(const Place& place, uint8_t value) {
    // The on-chip cell takes it even while the XRAM is off, so that it is
    // there once the program turns the XRAM on; the note says so.
    if (place.memory == Memory::Xram) {
        if (!XramOn()) xramOff_ = true;
        if (place.address >= Aduc842Cpu::kXramSize) {
            xramPast_ = true;
            return;
        }
    }
    debugger_.Write(place.memory, place.address, value);
}

// An object is read afresh, one byte per place in the order of `places`, so its bytes need not be
// adjacent. Any other value carries its own bytes.
std::vector<uint8_t> Memories::Bytes(const Value& value) {
    if (!value.IsObject()) return value.bytes;
    std::vector<uint8_t> bytes;
    bytes.reserve(value.places.size());
    for (const Place& place : value.places) bytes.push_back(Read(place));
    return bytes;
}

uint64_t Memories::Raw(const Value& value) {
    const std::vector<uint8_t> bytes = Bytes(value);
    uint64_t raw = 0;
    // Bytes lie least significant first, so the loop runs from the top down: 0x34, 0x12 gives
    // 0x1234. Bytes past the eighth are ignored, and no bytes give 0.
    for (size_t i = std::min<size_t>(bytes.size(), 8); i-- > 0;) raw = raw << 8 | bytes[i];
    return raw;
}

Target Memories::PointsTo(const Value& pointer) {
    const uint64_t raw = Raw(pointer);
    Target target{pointer.type.space, static_cast<uint32_t>(raw & 0xFFFF)};
    if (pointer.type.space == PointerSpace::Generic) {
        // SDCC's tag in the third byte: 0x80 code, 0x40 internal RAM, 0x60
        // a page of XRAM, 0x00 XRAM.
        const auto tag = static_cast<uint8_t>(raw >> 16);
        // 0x60 also has bit 0x40 set, so 0x20 is tested only inside that branch. A raw 0x400130
        // has tag 0x40 and becomes Idata at 0x30 once the address is cut to a byte.
        target.space = tag & 0x80   ? PointerSpace::Code
                       : tag & 0x40 ? (tag & 0x20 ? PointerSpace::Pdata : PointerSpace::Idata)
                                    : PointerSpace::Xdata;
        if (target.space == PointerSpace::Idata || target.space == PointerSpace::Pdata) target.address &= 0xFF;
    }
    return target;
}

std::vector<Place> Memories::PlacesAt(const Target& target, int size) {
    std::vector<Place> places;
    // A size of 0 or less still yields one place, so the result keeps the address.
    for (int i = 0; i < std::max(size, 1); ++i) {
        const uint32_t a = target.address + static_cast<uint32_t>(i);
        switch (target.space) {
            case PointerSpace::Data:
            // Each byte wraps by itself: two bytes from 0xFF lie at 0xFF and 0x00.
            case PointerSpace::Idata: places.push_back({Memory::Iram, a & 0xFF}); break;
            case PointerSpace::Code: places.push_back({Memory::Code, a & 0xFFFF}); break;
            case PointerSpace::Xdata: places.push_back({Memory::Xram, a & 0xFFFF}); break;
            // MOVX @Ri takes the page from P2's latch.
            case PointerSpace::Pdata:
                // The page is fixed into the place now; a later change of P2 does not move it.
                // With P2 at 0x12, two bytes from 0xFF are 0x12FF and 0x1200.
                places.push_back({Memory::Xram, uint32_t(debugger_.Read(Memory::Sfr, sfr::P2)) << 8 | (a & 0xFF)});
                break;
            // Without a resolved space there are no places; PointsTo turns a generic pointer into
            // a concrete space first.
            case PointerSpace::Generic: break;
        }
    }
    return places;
}

const char* MemoryPrefix(Memory memory) {
    switch (memory) {
        case Memory::Iram: return "iram:";
        case Memory::Xram: return "xram:";
        case Memory::Code: return "code:";
        case Memory::Sfr: return "sfr:";
        case Memory::DataFlash: return "dataflash:";
    }
    return "";
}

}  // namespace korvel::sim::debug
