// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/return_value.h"

#include <cstring>

#include "sim/cpu/aduc842_sfr.h"
#include "text/format.h"

namespace korvel::sim::debug {
namespace {

// The bytes a value of the chain's type takes: a pointer by its memory
// space, a scalar by its specifier; 0 for what a function cannot return.
int SizeOf(const TypeInfo& result) {
    if (result.chain.empty()) return 0;
    const std::string& first = result.chain[0];
    if (first == "DG") return 3;
    if (first == "DC" || first == "DX") return 2;
    if (first == "DD" || first == "DI" || first == "DP") return 1;
    if (first == "SC" || first == "SB" || first == "SX") return 1;
    if (first == "SS" || first == "SI") return 2;
    if (first == "SL" || first == "SF") return 4;
    return 0;
}

}  // namespace

std::optional<std::string> ReturnedValue(Debugger& debugger, const FunctionInfo& function) {
    const TypeInfo& result = function.result;
    const int size = SizeOf(result);
    if (size == 0) return std::nullopt;
    const std::string& first = result.chain[0];
    if (first == "SB" || first == "SX") return std::to_string((debugger.Read(Debugger::Register::PSW) >> 7) & 1);
    // Least significant first.
    const uint8_t registers[] = {sfr::DPL, sfr::DPH, sfr::B, sfr::ACC};
    uint32_t raw = 0;
    for (int i = size; i-- > 0;) raw = raw << 8 | debugger.Read(Memory::Sfr, registers[i]);
    if (first[0] == 'D') return text::Format("0x%0*X", size * 2, raw);
    if (first == "SF") {
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return text::Format("%g", double(f));
    }
    if (!result.isSigned) return std::to_string(raw);
    const unsigned shift = 32 - 8 * unsigned(size);
    return std::to_string(static_cast<int32_t>(raw << shift) >> shift);
}

}  // namespace korvel::sim::debug
