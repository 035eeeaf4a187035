// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/variables.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace korvel::sim::debug {
namespace {

struct Place {
    Memory memory;
    uint32_t address;
};

using Places = Result<std::vector<Place>>;

std::string Quoted(std::string_view name) { return "«" + std::string(name) + "»"; }

// Where each byte of the variable is, least significant first.
Places PlacesOf(Debugger& debugger, const SymbolInfo& symbol) {
    std::vector<Place> places;
    const auto size = static_cast<uint32_t>(std::max(symbol.type.size, 1));
    if (symbol.space == Space::Register) {
        if (symbol.registers.empty())
            return Places::Fail("Значения " + Quoted(symbol.name) + " нет: оптимизатор не оставил ему места.");
        const unsigned bank = debugger.Read(Debugger::Register::PSW) & 0x18;
        for (int r : symbol.registers) places.push_back({Memory::Iram, bank + unsigned(r)});
        return Places::Ok(std::move(places));
    }
    if (symbol.space == Space::Stack)
        return Places::Fail("Переменная " + Quoted(symbol.name) + " лежит в стеке: такие отладчик не показывает.");
    if (!symbol.address) return Places::Fail("У " + Quoted(symbol.name) + " нет адреса в отладочной информации.");
    Memory memory = Memory::Iram;
    switch (symbol.space) {
        case Space::Xdata: memory = Memory::Xram; break;
        case Space::Code: memory = Memory::Code; break;
        case Space::Sfr: memory = Memory::Sfr; break;
        case Space::Data:
        case Space::Idata: memory = Memory::Iram; break;
        default: return Places::Fail("Переменную " + Quoted(symbol.name) + " отладчик не умеет читать.");
    }
    for (uint32_t i = 0; i < size; ++i) places.push_back({memory, *symbol.address + i});
    return Places::Ok(std::move(places));
}

// The element type of an array.
TypeInfo ElementOf(const TypeInfo& type) {
    TypeInfo element = type;
    element.chain.erase(element.chain.begin());
    element.count = element.IsArray() ? element.count : 0;
    element.size = type.count > 0 ? type.size / type.count : type.size;
    if (element.IsArray()) {
        element.count = std::atoi(element.chain[0].c_str() + 2);
    }
    return element;
}

std::string Scalar(const TypeInfo& type, const std::vector<uint8_t>& bytes, bool hex) {
    uint64_t raw = 0;
    for (size_t i = bytes.size(); i-- > 0;) raw = raw << 8 | bytes[i];
    char text[40];
    if (hex || type.IsPointer()) {
        std::snprintf(text, sizeof text, "0x%0*llX", int(bytes.size() * 2), static_cast<unsigned long long>(raw));
    } else if (type.IsFloat() && bytes.size() == 4) {
        float f;
        const auto bits = static_cast<uint32_t>(raw);
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(text, sizeof text, "%g", double(f));
    } else if (type.isSigned && !bytes.empty()) {
        const unsigned shift = unsigned(64 - 8 * bytes.size());
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(raw << shift) >> shift);
    } else {
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(raw));
    }
    return text;
}

std::string Show(Debugger& debugger, const TypeInfo& type, const std::vector<Place>& places, size_t from, bool hex) {
    if (type.IsArray() && type.count > 0) {
        const TypeInfo element = ElementOf(type);
        std::string out = "{";
        for (int i = 0; i < type.count; ++i)
            out += (i ? ", " : "") + Show(debugger, element, places, from + size_t(i * element.size), hex);
        return out + "}";
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < size_t(std::max(type.size, 1)) && from + i < places.size(); ++i)
        bytes.push_back(debugger.Read(places[from + i].memory, places[from + i].address));
    if (type.IsScalar() || type.IsPointer()) return Scalar(type, bytes, hex);
    // A structure or union: its bytes.
    std::string out = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "%s0x%02X", i ? ", " : "", bytes[i]);
        out += byte;
    }
    return out + "}";
}

// "name" or "name[index]".
struct Reference {
    std::string_view name;
    std::optional<int> index;
};

std::optional<Reference> ParseReference(std::string_view text) {
    Reference ref{text, std::nullopt};
    if (const size_t open = text.find('['); open != std::string_view::npos) {
        if (text.back() != ']') return std::nullopt;
        const std::string digits(text.substr(open + 1, text.size() - open - 2));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        ref.name = text.substr(0, open);
        ref.index = std::atoi(digits.c_str());
    }
    return ref;
}

struct Located {
    TypeInfo type;
    std::vector<Place> places;
    const SymbolInfo* symbol = nullptr;
};

std::optional<Result<Located>> LocateVariable(Debugger& debugger, const Reference& ref) {
    if (!debugger.Info()) return std::nullopt;
    const SymbolInfo* symbol = debugger.Info()->FindVariable(ref.name, debugger.Function());
    if (!symbol) return std::nullopt;
    auto places = PlacesOf(debugger, *symbol);
    if (!places) return Result<Located>::Fail(places.error());
    Located located{symbol->type, std::move(places.value()), symbol};
    if (ref.index) {
        if (!located.type.IsArray() || *ref.index >= located.type.count)
            return Result<Located>::Fail("Индекс за пределами " + Quoted(ref.name) + ".");
        const TypeInfo element = ElementOf(located.type);
        located.places.erase(located.places.begin(), located.places.begin() + *ref.index * element.size);
        located.places.resize(size_t(element.size));
        located.type = element;
    }
    return Result<Located>::Ok(std::move(located));
}

std::string UnknownName(std::string_view name) { return "Нет символа " + Quoted(name) + " в текущем контексте."; }

}  // namespace

Result<ShownValue> ReadValue(Debugger& debugger, std::string_view name, bool hex) {
    const auto ref = ParseReference(name);
    if (!ref) return Result<ShownValue>::Fail(UnknownName(name));
    if (auto located = LocateVariable(debugger, *ref)) {
        if (!*located) return Result<ShownValue>::Fail(located->error());
        const Located& v = located->value();
        ShownValue shown;
        shown.text = Show(debugger, v.type, v.places, 0, hex);
        if (v.symbol->space == Space::Register) {
            for (int r : v.symbol->registers)
                shown.register_ += (shown.register_.empty() ? "R" : ",R") + std::to_string(r);
            shown.mayBeStale = true;
        }
        return Result<ShownValue>::Ok(std::move(shown));
    }
    if (ref->index) return Result<ShownValue>::Fail(UnknownName(name));
    char text[16];
    if (const auto r = Debugger::RegisterNamed(ref->name)) {
        const unsigned value = debugger.Read(*r);
        const bool wide = *r == Debugger::Register::DPTR || *r == Debugger::Register::PC;
        std::snprintf(text, sizeof text, hex ? (wide ? "0x%04X" : "0x%02X") : "%u", value);
        return Result<ShownValue>::Ok({text, {}, false});
    }
    if (const auto address = Debugger::SfrNamed(ref->name)) {
        std::snprintf(text, sizeof text, hex ? "0x%02X" : "%u", debugger.Read(Memory::Sfr, *address));
        return Result<ShownValue>::Ok({text, {}, false});
    }
    return Result<ShownValue>::Fail(UnknownName(name));
}

Result<Done> WriteValue(Debugger& debugger, std::string_view name, double value) {
    using Written = Result<Done>;
    const auto ref = ParseReference(name);
    if (!ref) return Written::Fail(UnknownName(name));
    const auto whole = static_cast<long long>(std::llround(value));
    if (auto located = LocateVariable(debugger, *ref)) {
        if (!*located) return Written::Fail(located->error());
        const Located& v = located->value();
        if (!v.type.IsScalar() && !v.type.IsPointer())
            return Written::Fail("Присвоить можно только числу или указателю, а " + Quoted(name) + " — не они.");
        uint64_t raw = static_cast<uint64_t>(whole);
        if (v.type.IsFloat()) {
            const auto f = static_cast<float>(value);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            raw = bits;
        }
        for (const Place& place : v.places) {
            debugger.Write(place.memory, place.address, static_cast<uint8_t>(raw));
            raw >>= 8;
        }
        return Written::Ok({});
    }
    if (ref->index) return Written::Fail(UnknownName(name));
    if (const auto r = Debugger::RegisterNamed(ref->name)) {
        debugger.Write(*r, static_cast<unsigned>(whole));
        return Written::Ok({});
    }
    if (const auto address = Debugger::SfrNamed(ref->name)) {
        debugger.Write(Memory::Sfr, *address, static_cast<uint8_t>(whole));
        return Written::Ok({});
    }
    return Written::Fail(UnknownName(name));
}

}  // namespace korvel::sim::debug
