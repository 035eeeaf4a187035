// SPDX-License-Identifier: GPL-3.0-or-later
// gdb's habits kept: repeated elements past ten as "<repeats N times>", at
// most 200 elements, a string's last NUL left out. Not gdb's: a one-byte
// integer prints as a number (SDCC's char is the 8051's byte, and the cdb
// does not tell char from unsigned char), and a char array prints as text
// only when it holds text.
#include "sim/debug/value_format.h"

#include <cstdio>
#include <cstring>

#include "text/cp1251.h"
#include "text/format.h"

namespace korvel::sim::debug {
namespace {

// Turns the bytes of a value into gdb-style text by walking its C type. FormatValue fetches the
// bytes through Memories and gives them to Show, which picks a printer by kind; Struct and Array
// cut the bytes into slices and send each back through Show, which is how nested types are
// handled. The format letter stays fixed for the whole walk and is applied at the leaves. A char
// pointer printed without a letter also reads the text it points at, so formatting itself can
// raise the XRAM flags in Memories.
constexpr int kRepeatThreshold = 10;
constexpr int kElementLimit = 200;

// Least significant byte first: {0x34, 0x12} gives 0x1234. Bytes past the eighth are ignored, and
// an empty vector gives 0.
uint64_t RawOf(const std::vector<uint8_t>& bytes) {
    uint64_t raw = 0;
    for (size_t i = std::min<size_t>(bytes.size(), 8); i-- > 0;) raw = raw << 8 | bytes[i];
    return raw;
}

// In Windows-1251 the Russian letters fill 0xC0-0xFF except Ё and ё, which sit apart at 0xA8 and
// 0xB8.
bool Printable(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c >= 0xC0 || c == 0xA8 || c == 0xB8; }

// A character inside quotes, C's escapes for the rest; Windows-1251 letters
// (the code page of the board's texts) as themselves.
std::string Escaped(uint8_t c, char quote) {
    switch (c) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        case 0x1B: return "\\033";
        case '\\': return "\\\\";
        default: break;
    }
    if (c == uint8_t(quote)) return std::string("\\") + quote;
    if (c >= 0x80 && Printable(c)) return text::Cp1251ToUtf8(std::string(1, char(c)));
    // Three octal digits each time, so a digit that follows cannot join the escape: byte 1 and
    // then '2' print as \0012.
    if (!Printable(c)) return text::Format("\\%03o", c);
    return std::string(1, char(c));
}

// The number and the byte come separately because a signed -1 must print as -1 while its glyph is
// looked up by the byte 0xFF: -1 'я'.
std::string CharForm(long long number, uint8_t byte) {
    return std::to_string(number) + " '" + Escaped(byte, '\'') + "'";
}

class Formatter {
public:
    Formatter(Memories& memories, char format) : memories_(memories), format_(format) {}

    std::string Show(const CType& type, const std::vector<uint8_t>& bytes) {
        switch (type.kind) {
            case TypeKind::Struct: return Struct(type, bytes);
            case TypeKind::Array: return Array(type, bytes);
            case TypeKind::Pointer: return Pointer(type, bytes);
            case TypeKind::Float: return Float(bytes);
            case TypeKind::Bit: {
                // The bytes are joined before the shift, so a field may cross a byte boundary.
                // With bitStart 2 and bitWidth 3, 0x1C gives 7, or -1 in format d, which takes the
                // field's top bit as a sign.
                const uint64_t field = RawOf(bytes) >> type.bitStart & ((1ULL << type.bitWidth) - 1);
                return Integer(static_cast<long long>(field), field, type.bitWidth, false);
            }
            case TypeKind::Void: return "void";
            case TypeKind::Function: return text::Format("code:0x%04X", unsigned(RawOf(bytes) & 0xFFFF));
            case TypeKind::Integer: break;
        }
        const uint64_t raw = RawOf(bytes);
        const int bits = 8 * std::min(type.size, 8);
        long long number = static_cast<long long>(raw);
        // Sign extension: the value's top bit is moved to bit 63 and the shift back copies it
        // down, so 0xFFFA in 16 bits becomes -6.
        if (type.isSigned && bits < 64) number = static_cast<long long>(raw << (64 - bits)) >> (64 - bits);
        return Integer(number, raw, bits, type.isSigned);
    }

private:
    std::string Integer(long long number, uint64_t raw, int bits, bool isSigned) {
        // Clears the sign bits a negative number from Float carries above bit 31; without it -1 in
        // hex would show sixteen f's instead of eight. A shift by 64 is undefined, hence the test.
        if (bits < 64) raw &= (1ULL << bits) - 1;
        switch (format_) {
            case 'x': return text::Format("0x%llx", static_cast<unsigned long long>(raw));
            case 'o': return raw ? text::Format("0%llo", static_cast<unsigned long long>(raw)) : "0";
            case 'u': return std::to_string(raw);
            case 'd': {
                long long s = static_cast<long long>(raw);
                // Format d reads the top bit as a sign even for an unsigned type: 0xFFFE in 16
                // bits prints as -2.
                if (bits < 64 && (raw >> (bits - 1) & 1)) s = static_cast<long long>(raw | ~((1ULL << bits) - 1));
                return std::to_string(s);
            }
            case 't': {
                std::string out;
                for (uint64_t r = raw; r; r >>= 1) out.insert(out.begin(), char('0' + (r & 1)));
                return out.empty() ? "0" : out;
            }
            case 'c': {
                const auto byte = static_cast<uint8_t>(raw);
                return CharForm(static_cast<signed char>(byte) < 0 && isSigned ? static_cast<signed char>(byte) : byte,
                                byte);
            }
            default: return std::to_string(number);
        }
    }

    std::string Float(const std::vector<uint8_t>& bytes) {
        const auto bits = static_cast<uint32_t>(RawOf(bytes));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // An integer letter shows the whole part, cut toward zero, as a 32-bit signed number: -2.7
        // is -2 in d and 0xfffffffe in x.
        if (format_ && format_ != 'f') {
            const auto whole = static_cast<long long>(f);
            return Integer(whole, static_cast<uint64_t>(whole), 32, true);
        }
        return text::Format("%.9g", double(f));
    }

    std::string Struct(const CType& type, const std::vector<uint8_t>& bytes) {
        if (!type.layout) return "{...}";
        std::string out = "{";
        for (const MemberInfo& m : type.layout->members) {
            const CType member = TypeOf(m.type, *memories_.Engine().Info(), type.layout->module);
            // Both ends are clamped to the bytes at hand, so the iterators stay inside the vector;
            // an integer member past the end gets an empty slice and prints as 0.
            const size_t from = std::min(bytes.size(), size_t(m.offset));
            const size_t to = std::min(bytes.size(), from + size_t(std::max(member.size, 1)));
            out += (out.size() > 1 ? ", " : "") + m.name + " = " +
                   Show(member, std::vector<uint8_t>(bytes.begin() + long(from), bytes.begin() + long(to)));
        }
        return out + "}";
    }

    // Text: printable up to the first NUL (at least one character), and
    // nothing but NULs after it.
    static bool LooksLikeText(const std::vector<uint8_t>& bytes) {
        size_t end = 0;
        while (end < bytes.size() && bytes[end]) {
            if (!Printable(bytes[end]) && bytes[end] != '\n' && bytes[end] != '\r' && bytes[end] != '\t') return false;
            ++end;
        }
        // An all-NUL array is no text, so a zeroed char[16] prints as {0 <repeats 16 times>}.
        if (end == 0) return false;
        for (size_t i = end; i < bytes.size(); ++i)
            if (bytes[i]) return false;
        return true;
    }

    static std::string Text(std::vector<uint8_t> bytes) {
        if (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
        std::string out;
        bool open = false;
        for (size_t i = 0; i < bytes.size();) {
            size_t run = 1;
            while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
            // A long run leaves the quotes: ab, twelve x and c print as "ab", 'x' <repeats 12
            // times>, "c". `open` tells whether a quote is waiting to be closed.
            if (run > kRepeatThreshold) {
                if (open)
                    out += "\", ";
                else if (!out.empty())
                    out += ", ";
                open = false;
                out += "'" + Escaped(bytes[i], '\'') + "' <repeats " + std::to_string(run) + " times>";
                i += run;
                continue;
            }
            if (!open) {
                if (!out.empty()) out += ", ";
                out += "\"";
                open = true;
            }
            for (size_t k = 0; k < run; ++k) out += Escaped(bytes[i], '"');
            i += run;
        }
        if (open) out += "\"";
        return out.empty() ? "\"\"" : out;
    }

    std::string Array(const CType& type, const std::vector<uint8_t>& bytes) {
        const CType& element = *type.target;
        if (element.IsChar() && format_ == 0 && LooksLikeText(bytes)) return Text(bytes);
        const size_t size = size_t(std::max(element.size, 1));
        std::vector<std::string> shown;
        // A tail too short for a whole element is dropped. Elements are rendered before they are
        // joined because repeats are found by comparing texts, which folds equal structs and rows
        // too.
        for (int i = 0; i < type.count && (i + 1) * size <= bytes.size(); ++i)
            shown.push_back(Show(
                element, std::vector<uint8_t>(bytes.begin() + long(i * size), bytes.begin() + long((i + 1) * size))));
        std::string out = "{";
        int elements = 0;
        for (size_t i = 0; i < shown.size();) {
            size_t run = 1;
            while (i + run < shown.size() && shown[i + run] == shown[i]) ++run;
            if (out.size() > 1) out += ", ";
            // The limit is per array, nested ones included. A folded run counts as ten however
            // long it is, so 200 separate elements or twenty runs reach it.
            if (elements >= kElementLimit) {
                out += "...";
                break;
            }
            if (run > kRepeatThreshold) {
                out += shown[i] + " <repeats " + std::to_string(run) + " times>";
                i += run;
                elements += kRepeatThreshold;
            } else {
                out += shown[i];
                ++i;
                ++elements;
            }
        }
        return out + "}";
    }

    std::string Pointer(const CType& type, const std::vector<uint8_t>& bytes) {
        const uint64_t raw = RawOf(bytes);
        if (format_) return Integer(static_cast<long long>(raw), raw, 8 * type.size, false);
        const std::string name = "(" + TypeName(type) + ") ";
        if (raw == 0) return name + "0x0";
        Value pointer;
        pointer.type = type;
        pointer.bytes = bytes;
        const Target target = memories_.PointsTo(pointer);
        // One byte is asked for only to learn which memory the target falls in; with no place for
        // it, the raw number is shown.
        const std::vector<Place> places = memories_.PlacesAt(target, 1);
        if (places.empty()) return name + text::Format("0x%llx", static_cast<unsigned long long>(raw));
        std::string out = text::Format("%s0x%04X", MemoryPrefix(places[0].memory), places[0].address);
        if (const std::string symbol = SymbolAt(places[0]); !symbol.empty()) out += " <" + symbol + ">";
        if (type.target->IsChar()) {
            // As gdb shows a char *: the text it points at, up to its NUL;
            // bytes that are no text are left out.
            std::vector<uint8_t> text;
            // Reads at most 200 bytes and keeps the NUL that ends them, which Text then drops. A
            // string that starts with NUL fails LooksLikeText, and the typed form is printed.
            for (const Place& p : memories_.PlacesAt(target, kElementLimit)) {
                text.push_back(memories_.Read(p));
                if (!text.back()) break;
            }
            if (LooksLikeText(text)) return out + " " + Text(text);
            return name + out;
        }
        return name + out;
    }

    // The variable a pointer points into: "pt", "m+3".
    std::string SymbolAt(const Place& place) {
        const auto& info = memories_.Engine().Info();
        if (!info) return {};
        const FunctionInfo* function = memories_.Engine().Function();
        for (const SymbolInfo& s : info->Symbols()) {
            // Locals count only for the function the debugger is in; with none, just the symbols
            // that belong to no function can match.
            if (!s.address || (!s.function.empty() && !(function && s.function == function->name))) continue;
            const Memory memory = s.space == Space::Data || s.space == Space::Idata ? Memory::Iram
                                  : s.space == Space::Xdata                         ? Memory::Xram
                                  : s.space == Space::Code                          ? Memory::Code
                                                                                    : Memory::DataFlash;
            if (memory != place.memory || place.address < *s.address ||
                place.address >= *s.address + uint32_t(std::max(s.type.size, 1)))
                continue;
            // The offset is in bytes, not elements: the second item of an array m of two-byte
            // items is m+2.
            const uint32_t offset = place.address - *s.address;
            return offset ? s.name + "+" + std::to_string(offset) : s.name;
        }
        return {};
    }

    Memories& memories_;
    char format_;
};

}  // namespace

std::string FormatValue(Memories& memories, const Value& value, char format) {
    return Formatter(memories, format).Show(value.type, memories.Bytes(value));
}

}  // namespace korvel::sim::debug
