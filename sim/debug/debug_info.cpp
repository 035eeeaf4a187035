// SPDX-License-Identifier: GPL-3.0-or-later
// The records read: "M:" modules, "F:" functions, "S:" symbols with their
// types and address spaces, "L:" the linker's addresses of symbols, of
// function starts and ends ("XG$"/"XF$") and of C ("C$") and assembler
// ("A$") lines.
#include "sim/debug/debug_info.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/path.h"

namespace korvel::sim::debug {
namespace {

// Turns the text of a .cdb file into lookup tables and answers the debugger's questions from them.
// Parse goes through the records once, cutting each with the small helpers here, then joins what
// separate records say about one thing: symbols get addresses by key, functions get their ranges
// by name, and locals are told apart from parameters. Sorting the line tables comes last, and the
// lookups by address rely on that order. The lookups return pointers into the object's own
// vectors, so they hold only while those vectors do.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Gives nothing for empty text or for any character that is not a digit of `base`, so "1_0" is
// refused rather than read as 1. "2F" in base 16 is 2 * 16 + 15 = 47. The 99 lies above both bases
// used here, so a character that is no digit at all fails the same test as one too large for the
// base.
std::optional<unsigned> Number(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return std::nullopt;
        value = value * base + unsigned(digit);
    }
    return value;
}

// Only the first character counts. Empty text is turned into a blank first, since letter[0] must
// not be read then, and ends as Other like any unknown letter.
Space SpaceOf(std::string_view letter) {
    switch (letter.empty() ? ' ' : letter[0]) {
        case 'E': return Space::Data;
        case 'G': return Space::Idata;
        case 'F': return Space::Xdata;
        case 'P': return Space::Pdata;
        case 'C':
        case 'D': return Space::Code;
        case 'I': return Space::Sfr;
        case 'H': return Space::Bit;
        case 'J': return Space::SfrBit;
        case 'R': return Space::Register;
        case 'B': return Space::Stack;
        default: return Space::Other;
    }
}

// "({2}DA4d,SC:U)": the size in braces, the chain, the sign.
TypeInfo ParseType(std::string_view text) {
    // Without both braces the result stays at its defaults: size 0 and an empty chain, which
    // IsArray, IsPointer and IsScalar all answer with false.
    TypeInfo type;
    const size_t open = text.find('{'), close = text.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos) return type;
    type.size = int(Number(text.substr(open + 1, close - open - 1), 10).value_or(0));
    std::string_view chain = text.substr(close + 1);
    // The sign follows the last colon; it is cut off so that the chain's last part is the bare
    // specifier, "SC" and not "SC:U".
    if (const size_t sign = chain.rfind(':'); sign != std::string_view::npos) {
        type.isSigned = chain.substr(sign + 1) == "S";
        chain = chain.substr(0, sign);
    }
    for (std::string_view part : Split(chain, ',')) type.chain.emplace_back(part);
    // Only the outermost dimension is counted. "DA2d" is 4 characters, so the substring from 2 of
    // length 4 - 3 = 1 is "2"; the further dimensions stay in the chain.
    if (type.IsArray()) type.count = int(Number(type.chain[0].substr(2, type.chain[0].size() - 3), 10).value_or(0));
    return type;
}

// "G$name$0_0$0", "Fmod$name$0_0$0", "Lmod.func$name$1_0$6" or "Lfunc$name$1$6".
struct Scoped {
    char scope = 0;
    std::string owner;  // module or function
    std::string name;
};

// "Lmain.f$x$1_0$6" gives scope 'L', owner "f" and name "x"; "G$x$0_0$0" gives scope 'G' and an
// empty owner. The level and block parts are not kept, so callers that need them split the key
// again.
std::optional<Scoped> ParseScoped(std::string_view key) {
    const std::vector<std::string_view> parts = Split(key, '$');
    if (parts.size() < 2 || parts[0].empty()) return std::nullopt;
    Scoped scoped{parts[0][0], std::string(parts[0].substr(1)), std::string(parts[1])};
    // SDCC 4 names a local's function with its module in front.
    if (scoped.scope == 'L')
        if (const size_t dot = scoped.owner.rfind('.'); dot != std::string::npos) scoped.owner.erase(0, dot + 1);
    return scoped;
}

// The block number that ends a local's or a line's key ("$6").
int BlockOf(std::string_view text) { return int(Number(text, 10).value_or(0)); }

// Accepts both kinds of slash, as a path in the records may come from either sort of system.
// Without a slash the whole text is the name.
std::string_view BaseName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "T:Fmodule$tag[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({2}SI:S),Z,0,0)]".
std::optional<StructInfo> ParseStruct(std::string_view body) {
    // A search that starts from npos finds nothing, so the searches in the loop can run one after
    // another and be checked together. A malformed member ends the loop, and the members read
    // before it are kept.
    const size_t open = body.find('[');
    const auto scoped = ParseScoped(body.substr(0, open));
    if (!scoped || open == std::string_view::npos) return std::nullopt;
    StructInfo info{scoped->name, scoped->owner, {}};
    for (size_t at = open + 1; at < body.size() && body[at] == '(';) {
        // Each member: ({offset}S:S$name$...(type),Z,0,0)
        const size_t offsetEnd = body.find('}', at);
        const size_t typeOpen = body.find('(', offsetEnd);
        const size_t typeClose = body.find(')', typeOpen);
        const size_t end = body.find(')', typeClose + 1);
        if (offsetEnd == std::string_view::npos || typeOpen == std::string_view::npos ||
            typeClose == std::string_view::npos || end == std::string_view::npos)
            break;
        // For "({2}S:S$y$0_0$0({2}SI:S),Z,0,0)" the key is "S:S$y$0_0$0", whose second part is the
        // name. The offset starts two characters in, past "({", and the first ')' closes the type
        // while the next one closes the member.
        const std::vector<std::string_view> key = Split(body.substr(offsetEnd + 1, typeOpen - offsetEnd - 1), '$');
        if (key.size() >= 2)
            info.members.push_back({std::string(key[1]),
                                    int(Number(body.substr(at + 2, offsetEnd - at - 2), 10).value_or(0)),
                                    ParseType(body.substr(typeOpen + 1, typeClose - typeOpen - 1))});
        at = end + 1;
    }
    return info;
}

}  // namespace

// The furthest end of any member, not the sum of sizes, so it serves unions too: members of 4 and
// 2 bytes both at offset 0 give 4, while two of 2 bytes at 0 and 2 also give 4. A member of
// unknown size counts as one byte; no members give 0.
int StructInfo::Size() const {
    int size = 0;
    for (const MemberInfo& m : members) size = std::max(size, m.offset + std::max(m.type.size, 1));
    return size;
}

bool StructInfo::IsUnion() const {
    // A structure with a single member also has everything at 0, so one member is not enough to
    // call it a union.
    return members.size() > 1 &&
           std::all_of(members.begin(), members.end(), [](const MemberInfo& m) { return m.offset == 0; });
}

DebugInfo DebugInfo::Parse(std::string_view text) {
    DebugInfo info;
    // Addresses are gathered first and matched after the loop, so the order of "S:", "F:" and "L:"
    // records in the file does not matter.
    std::vector<std::pair<std::string, uint16_t>> addresses;  // symbol key -> address
    std::vector<std::pair<std::string, uint16_t>> starts, ends;
    // Runs parallel to info.symbols_: entry i is the full key of symbol i. Both grow together, and
    // symbols_ must not be sorted or filtered while the passes below still use the index.
    std::vector<std::string> symbolKeys;
    // The blocks of the lines inside functions' bodies, by address.
    std::vector<std::pair<uint16_t, int>> bodyBlocks;
    for (std::string_view line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A record is a letter, a colon and at least one more character; blank lines and anything
        // else are passed over.
        if (line.size() < 3 || line[1] != ':') continue;
        const std::string_view body = line.substr(2);
        if (line[0] == 'S') {
            // key(type),space,onStack,stackOffset[,[regs]]
            const size_t open = body.find('(');
            const size_t close = body.find(')', open);
            if (open == std::string_view::npos || close == std::string_view::npos) continue;
            const auto scoped = ParseScoped(body.substr(0, open));
            if (!scoped) continue;
            SymbolInfo symbol;
            symbol.name = scoped->name;
            if (scoped->scope == 'L') symbol.function = scoped->owner;
            if (scoped->scope == 'F') symbol.module = scoped->owner;
            symbol.type = ParseType(body.substr(open + 1, close - open - 1));
            if (symbol.type.chain.size() == 1 && symbol.type.chain[0] == "DF") continue;  // a function
            const std::vector<std::string_view> fields = Split(body.substr(close + 2), ',');
            symbol.space = SpaceOf(fields.empty() ? "" : fields[0]);
            if (fields.size() > 2 && !fields[2].empty()) {
                // The sign is taken off by hand because Number refuses '-': "-3" is read as 3 and
                // then negated.
                const bool negative = fields[2][0] == '-';
                const int magnitude = int(Number(fields[2].substr(negative ? 1 : 0), 10).value_or(0));
                symbol.stackOffset = negative ? -magnitude : magnitude;
            }
            if (symbol.space == Space::Register) {
                // Register names are taken in the order listed, so "[r2,r3]" gives 2, 3. Names
                // that are not r0 to r7 are left out, so the list can be shorter than the type's
                // size.
                const size_t bracket = body.find('[');
                const size_t end = body.find(']', bracket);
                if (bracket != std::string_view::npos && end != std::string_view::npos)
                    for (std::string_view r : Split(body.substr(bracket + 1, end - bracket - 1), ','))
                        if (r.size() == 2 && (r[0] == 'r' || r[0] == 'R') && r[1] >= '0' && r[1] <= '7')
                            symbol.registers.push_back(r[1] - '0');
            }
            symbolKeys.emplace_back(body.substr(0, open));
            info.symbols_.push_back(std::move(symbol));
        } else if (line[0] == 'T') {
            if (auto structure = ParseStruct(body)) info.structs_.push_back(std::move(*structure));
        } else if (line[0] == 'F') {
            const size_t open = body.find('(');
            const auto scoped = ParseScoped(body.substr(0, open));
            if (!scoped) continue;
            FunctionInfo function;
            function.name = scoped->name;
            if (scoped->scope == 'F') function.module = scoped->owner;
            // key({size}DF,result),space,onStack,stackOffset,isInterrupt,vector,bank
            const size_t close = body.find(')', open);
            if (open != std::string_view::npos && close != std::string_view::npos) {
                // The leading "DF" only says that this is a function; with it removed, the chain
                // describes the returned value alone.
                function.result = ParseType(body.substr(open + 1, close - open - 1));
                if (!function.result.chain.empty() && function.result.chain[0] == "DF")
                    function.result.chain.erase(function.result.chain.begin());
                const std::vector<std::string_view> fields = Split(body.substr(close + 1), ',');
                // The text after the parenthesis begins with a comma, so fields[0] is empty and
                // the rest shift by one: ",Z,0,0,1,1,0" has the interrupt flag at index 4.
                function.interrupt = fields.size() > 4 && fields[4] == "1";
            }
            info.functions_.push_back(std::move(function));
        } else if (line[0] == 'L') {
            const size_t colon = body.rfind(':');
            if (colon == std::string_view::npos) continue;
            const auto address = Number(body.substr(colon + 1), 16);
            // Checked before the casts to uint16_t below, which would otherwise wrap a larger
            // value onto an unrelated address.
            if (!address || *address > 0xFFFF) continue;
            const std::string_view key = body.substr(0, colon);
            const std::vector<std::string_view> parts = Split(key, '$');
            if (key.starts_with("C$") && parts.size() >= 3) {
                info.lines_.push_back(
                    {std::string(parts[1]), int(Number(parts[2], 10).value_or(0)), uint16_t(*address)});
                if (parts.size() >= 5 && !parts[3].starts_with("0"))
                    bodyBlocks.emplace_back(uint16_t(*address), BlockOf(parts[4]));
            } else if (key.starts_with("A$") && parts.size() >= 3) {
                info.asmLines_.push_back(
                    {std::string(parts[1]) + ".asm", int(Number(parts[2], 10).value_or(0)), uint16_t(*address)});
            } else if (key.starts_with("XG$") || key.starts_with("XF")) {
                // Without its "X" the key has the same form as the one for the start, so one
                // parser reads both.
                if (const auto scoped = ParseScoped(key.substr(1))) ends.emplace_back(scoped->name, uint16_t(*address));
            } else if ((key.starts_with("G$") || key.starts_with("F")) && parts.size() == 4 && parts[2] == "0" &&
                       parts[3] == "0") {
                // "G$main$0$0" comes here as a function's start, while a key with a level such as
                // "G$x$0_0$0" goes to the symbols' addresses.
                if (const auto scoped = ParseScoped(key)) starts.emplace_back(scoped->name, uint16_t(*address));
            } else {
                addresses.emplace_back(std::string(key), uint16_t(*address));
            }
        }
    }
    // The whole key is compared, not the name, so locals called "i" in two functions or two blocks
    // keep separate addresses.
    for (size_t i = 0; i < info.symbols_.size(); ++i)
        for (const auto& [key, address] : addresses)
            if (key == symbolKeys[i]) info.symbols_[i].address = address;
    // The linker writes no addresses for bit variables. It lays them out from
    // bit 0 in the order the compiler wrote them, module after module, which is
    // the order of their records here.
    uint16_t nextBit = 0;
    // Must come after the pass above: a bit that already has an address keeps it and takes no
    // number. Three bits without one get 0, 1 and 2.
    for (SymbolInfo& symbol : info.symbols_)
        if (symbol.space == Space::Bit && !symbol.address) symbol.address = nextBit++;
    // A local with an address but no record of its own was overlaid.
    for (const auto& [key, address] : addresses)
        if (key.starts_with("L") && std::find(symbolKeys.begin(), symbolKeys.end(), key) == symbolKeys.end())
            if (const auto scoped = ParseScoped(key)) info.overlaidFunctions_.push_back(scoped->owner);
    for (FunctionInfo& function : info.functions_) {
        for (const auto& [name, address] : starts)
            if (name == function.name) function.start = address;
        // A function with no end record covers just its first address, instead of everything from
        // its start down to a zero end.
        function.end = function.start;
        for (const auto& [name, address] : ends)
            if (name == function.name) function.end = address;
    }
    // A function with no start record would keep the range 0 to 0, and FunctionAt would report it
    // for address 0.
    std::erase_if(info.functions_, [&](const FunctionInfo& f) {
        return std::none_of(starts.begin(), starts.end(), [&](const auto& s) { return s.first == f.name; });
    });
    // SDCC gives a function's parameters a block of their own, before the
    // block of its body: a local from a block below every block of the
    // body's lines is a parameter.
    for (size_t i = 0; i < info.symbols_.size(); ++i) {
        SymbolInfo& symbol = info.symbols_[i];
        const FunctionInfo* function = info.FindFunction(symbol.function);
        if (symbol.function.empty() || !function) continue;
        const std::vector<std::string_view> parts = Split(symbolKeys[i], '$');
        if (parts.size() < 4) continue;
        // The lowest block among the lines in the function's range, or -1 when there are none, in
        // which case nothing is marked a parameter. With lines in blocks 7 and 8, body is 7: a
        // local from block 6 is a parameter, one from block 7 is not.
        int body = -1;
        for (const auto& [address, block] : bodyBlocks)
            if (address >= function->start && address <= function->end && (body < 0 || block < body)) body = block;
        symbol.argument = body >= 0 && BlockOf(parts[3]) < body;
    }
    // Of several lines at one address the lowest comes first. LineAt depends on this to find the
    // highest as the last, and FirstStatement to find the header as the first.
    const auto byAddress = [](const LineRecord& a, const LineRecord& b) {
        return a.address != b.address ? a.address < b.address : a.line < b.line;
    };
    std::stable_sort(info.lines_.begin(), info.lines_.end(), byAddress);
    std::stable_sort(info.asmLines_.begin(), info.asmLines_.end(), byAddress);
    return info;
}

Result<DebugInfo> DebugInfo::Load(const std::filesystem::path& path) {
    // Read as bytes, so line ends arrive unchanged; Parse removes a '\r' itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Result<DebugInfo>::Fail("Не удалось прочитать файл отладочной информации " + platform::PathToUtf8(path));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // `text` goes away when this returns. That is fine because Parse copies what it keeps into
    // strings, though its working views point into the text.
    DebugInfo info = Parse(text);
    info.directory_ = path.parent_path();
    return Result<DebugInfo>::Ok(std::move(info));
}

std::optional<DebugInfo> DebugInfo::Beside(const std::filesystem::path& program) {
    std::filesystem::path cdb = program;
    cdb.replace_extension(".cdb");
    std::error_code error;
    // The overload with an error code makes a missing or unreachable file a plain false instead of
    // an exception. A file that exists but cannot be read also ends as no debug information, and
    // Load's message is dropped.
    if (!std::filesystem::is_regular_file(cdb, error)) return std::nullopt;
    auto loaded = Load(cdb);
    if (!loaded) return std::nullopt;
    return std::move(loaded.value());
}

// Both ends are inclusive, and `end` is where the last instruction starts: a pc on that
// instruction's later bytes is outside.
const FunctionInfo* DebugInfo::FunctionAt(uint16_t pc) const {
    for (const FunctionInfo& f : functions_)
        if (pc >= f.start && pc <= f.end) return &f;
    return nullptr;
}

const FunctionInfo* DebugInfo::FindFunction(std::string_view name) const {
    for (const FunctionInfo& f : functions_)
        if (f.name == name) return &f;
    return nullptr;
}

const LineRecord* DebugInfo::LineAt(uint16_t pc) const {
    const auto after = [pc](const std::vector<LineRecord>& table) {
        // Past the records at or below pc; of several at one address, the
        // one before it is the highest line.
        return std::upper_bound(table.begin(), table.end(), pc,
                                [](uint16_t a, const LineRecord& r) { return a < r.address; });
    };
    // A C line's code runs up to the next record, which is within the
    // function or past its end: the function's range bounds it.
    if (const FunctionInfo* function = FunctionAt(pc))
        if (const auto it = after(lines_); it != lines_.begin() && std::prev(it)->address >= function->start)
            return &*std::prev(it);
    // Reached when pc is in no known function or no C line covers it. The match must be exact
    // here, so an address in the middle of an instruction gets no line.
    if (const auto it = after(asmLines_); it != asmLines_.begin() && std::prev(it)->address == pc)
        return &*std::prev(it);
    return nullptr;
}

uint16_t DebugInfo::FirstStatement(const FunctionInfo& function) const {
    // The header's line is the lowest at the start; SDCC gives the body's
    // first statement a record at the start as well when there is no
    // prologue.
    auto it = std::lower_bound(lines_.begin(), lines_.end(), function.start,
                               [](const LineRecord& r, uint16_t a) { return r.address < a; });
    // With no record exactly at the start the header's line is unknown, so there is nothing to
    // skip past.
    if (it == lines_.end() || it->address != function.start) return function.start;
    const int header = it->line;
    for (; it != lines_.end() && it->address <= function.end; ++it)
        if (it->line != header) return it->address;
    return function.start;
}

std::vector<const SymbolInfo*> DebugInfo::LocalsOf(const FunctionInfo& function) const {
    std::vector<const SymbolInfo*> locals;
    for (const SymbolInfo& s : symbols_)
        if (s.function == function.name) locals.push_back(&s);
    return locals;
}

bool DebugInfo::IsLineStart(uint16_t pc) const {
    const auto& table = lines_.empty() ? asmLines_ : lines_;
    return std::binary_search(table.begin(), table.end(), LineRecord{{}, 0, pc},
                              [](const LineRecord& a, const LineRecord& b) { return a.address < b.address; });
}

std::optional<uint16_t> DebugInfo::AddressOf(std::string_view file, int line) const {
    // One line can have several records, as a loop's header may, and the C and assembler tables
    // are both searched, so every match is compared before the lowest is known.
    std::optional<uint16_t> lowest;
    for (const auto* table : {&lines_, &asmLines_})
        for (const LineRecord& r : *table)
            if (r.line == line && BaseName(r.file) == BaseName(file) && (!lowest || r.address < *lowest))
                lowest = r.address;
    return lowest;
}

const StructInfo* DebugInfo::FindStruct(std::string_view tag, std::string_view module) const {
    const StructInfo* found = nullptr;
    // The first structure with the tag is held as a fallback until one from `module` replaces it,
    // so a tag known only in another module is still found.
    for (const StructInfo& s : structs_)
        if (s.tag == tag && (!found || s.module == module)) found = &s;
    return found;
}

bool DebugInfo::HasOverlaidLocals(const FunctionInfo* function) const {
    // A null function, which is what FunctionAt gives outside known code, answers false.
    return function &&
           std::find(overlaidFunctions_.begin(), overlaidFunctions_.end(), function->name) != overlaidFunctions_.end();
}

const SymbolInfo* DebugInfo::FindVariable(std::string_view name, const FunctionInfo* function) const {
    const SymbolInfo* global = nullptr;
    const SymbolInfo* fileStatic = nullptr;
    for (const SymbolInfo& s : symbols_) {
        if (s.name != name) continue;
        if (!s.function.empty()) {
            // A local ends the search at once, wherever globals of that name stand in the list.
            // Locals of other functions are passed over, and with no function given no local can
            // match.
            if (function && s.function == function->name) return &s;
        } else if (!s.module.empty()) {
            // The first static found is kept unless a later one belongs to the function's own
            // module. FunctionInfo's module is set only for static functions, so for other
            // functions the first static stays.
            if (!fileStatic || (function && s.module == function->module)) fileStatic = &s;
        } else if (!global) {
            global = &s;
        }
    }
    return fileStatic ? fileStatic : global;
}

}  // namespace korvel::sim::debug
