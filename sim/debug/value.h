// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A value the debugger computed or found in the program's memories: its C
// type, and where its bytes are (an object) or the bytes themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/debug/c_type.h"
#include "sim/debug/debugger.h"

namespace korvel::sim::debug {

struct Place {
    Memory memory;
    uint32_t address;
};

struct Value {
    CType type;
    std::vector<Place> places;   // an object's bytes, least significant first
    std::vector<uint8_t> bytes;  // a computed value's
    std::string text;            // as it was written, for messages
    const SymbolInfo* symbol = nullptr;
    bool IsObject() const { return !places.empty(); }
};

// Where a pointer points.
struct Target {
    PointerSpace space = PointerSpace::Data;
    uint32_t address = 0;
};

// The program's memories as the program itself sees them: an XRAM access
// while the on-chip XRAM is off (CFG842.XRAMEN = 0), or past its end, goes
// to the external bus, where nothing answers (0xFF).
class Memories {
public:
    explicit Memories(Debugger& debugger) : debugger_(debugger) {}
    Debugger& Engine() { return debugger_; }
    uint8_t Read(const Place& place);
    void Write(const Place& place, uint8_t value);
    std::vector<uint8_t> Bytes(const Value& value);
    // A value's bytes as an unsigned number (up to 8 bytes).
    uint64_t Raw(const Value& value);
    // Where a pointer value points.
    Target PointsTo(const Value& pointer);
    // The bytes of an object of `size` at a target.
    std::vector<Place> PlacesAt(const Target& target, int size);
    // True once an XRAM access found the XRAM off.
    bool XramWasOff() const { return xramOff_; }
    bool XramWasPast() const { return xramPast_; }

private:
    bool XramOn();
    Debugger& debugger_;
    bool xramOff_ = false, xramPast_ = false;
};

// The memory prefix the console's x command takes: "iram:", "xram:", "code:".
const char* MemoryPrefix(Memory memory);

}  // namespace korvel::sim::debug
