// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What SDCC's --debug output (the .cdb file beside the .ihx) says about a
// program: which source line each address belongs to, where the functions
// begin and end, and where each variable lives and of what type it is.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvel::sim::debug {

struct LineRecord {
    std::string file;  // "main.c"; a module's assembler source is "module.asm"
    int line = 0;
    uint16_t address = 0;
};

// Where a variable lives, by SDCC's address space letters.
enum class Space {
    Data,      // E: internal RAM, direct
    Idata,     // G: internal RAM, indirect
    Xdata,     // F: on-chip XRAM
    Pdata,     // P: a page of XRAM, the page in P2
    Code,      // C, D: program memory
    Sfr,       // I
    Bit,       // H: bit addresses
    SfrBit,    // J: an SFR's bit
    Register,  // R: registers of the current bank
    Stack,     // B: relative to the frame pointer
    Other,
};

struct TypeInfo {
    int size = 0;  // bytes of the whole object
    // SDCC's type chain: declarators ("DA4d", "DG") then the specifier ("SC", "SI", "SF").
    std::vector<std::string> chain;
    bool isSigned = false;
    // The element's chain when this is an array, with its count.
    int count = 0;
    bool IsArray() const { return !chain.empty() && chain[0].rfind("DA", 0) == 0; }
    bool IsPointer() const { return !chain.empty() && chain[0][0] == 'D' && !IsArray() && chain[0] != "DF"; }
    bool IsFloat() const { return !chain.empty() && chain.back() == "SF"; }
    bool IsScalar() const {
        return !IsArray() && chain.size() >= 1 && chain.back()[0] == 'S' && chain.back() != "ST" &&
               chain.back() != "SV";
    }
};

struct FunctionInfo {
    std::string name;
    std::string module;  // set for a static function
    uint16_t start = 0;
    uint16_t end = 0;  // the address of its last instruction
    TypeInfo result;   // what it returns: an empty chain or "SV" for nothing
    bool interrupt = false;
};

struct SymbolInfo {
    std::string name;
    std::string function;  // for a local; empty for a global or static
    std::string module;    // for a file's static
    TypeInfo type;
    Space space = Space::Other;
    std::optional<uint16_t> address;  // from the linker's records
    std::vector<int> registers;       // R: register numbers, least significant byte first
    int stackOffset = 0;              // B
    bool argument = false;            // a local that is one of its function's parameters
};

// A structure's or union's member, from SDCC's "T:" records.
struct MemberInfo {
    std::string name;
    int offset = 0;
    TypeInfo type;
};

struct StructInfo {
    std::string tag;
    std::string module;
    std::vector<MemberInfo> members;
    int Size() const;
    // SDCC's records do not tell a union from a structure: a union's members
    // all start at 0.
    bool IsUnion() const;
};

class DebugInfo {
public:
    // The records of a .cdb file's text. Lines it does not know are skipped.
    static DebugInfo Parse(std::string_view text);
    // Reads the file; a Russian error line when it cannot be read.
    static Result<DebugInfo> Load(const std::filesystem::path& path);
    // The .cdb beside a program file ("lab.ihx" -> "lab.cdb"), when there is one.
    static std::optional<DebugInfo> Beside(const std::filesystem::path& program);

    const FunctionInfo* FunctionAt(uint16_t pc) const;
    const FunctionInfo* FindFunction(std::string_view name) const;
    // The C line whose code pc is in: from its record up to the next record,
    // and only within the function pc is in, so that code with no lines of
    // its own (the library's) has none. Else the assembler line that starts
    // at pc: one such line holds one instruction.
    const LineRecord* LineAt(uint16_t pc) const;
    // Where a function's first statement starts, past the line of its
    // header; its start when it has no other line.
    uint16_t FirstStatement(const FunctionInfo& function) const;
    // The locals of a function, in the order of the records.
    std::vector<const SymbolInfo*> LocalsOf(const FunctionInfo& function) const;
    // True when a line's code starts at pc.
    bool IsLineStart(uint16_t pc) const;
    // The lowest address of a line's code; none when the line has none. The
    // file matches by its name, with or without a directory.
    std::optional<uint16_t> AddressOf(std::string_view file, int line) const;
    // A local of `function` first, then a static of its module, then a global.
    const SymbolInfo* FindVariable(std::string_view name, const FunctionInfo* function) const;
    // A structure's layout by its tag, preferring one of `module`.
    const StructInfo* FindStruct(std::string_view tag, std::string_view module = {}) const;
    // True when `function` has locals SDCC overlaid (built without
    // --nooverlay): they have addresses but no symbol records.
    bool HasOverlaidLocals(const FunctionInfo* function) const;
    const std::vector<SymbolInfo>& Symbols() const { return symbols_; }
    // The directory the .cdb was read from: where its sources are looked for.
    const std::filesystem::path& Directory() const { return directory_; }
    bool Empty() const { return lines_.empty() && symbols_.empty(); }
    const std::vector<LineRecord>& Lines() const { return lines_; }

private:
    std::vector<LineRecord> lines_;     // C lines, by address
    std::vector<LineRecord> asmLines_;  // assembler lines, by address
    std::vector<FunctionInfo> functions_;
    std::vector<SymbolInfo> symbols_;
    std::vector<StructInfo> structs_;
    std::vector<std::string> overlaidFunctions_;  // functions with overlaid locals
    std::filesystem::path directory_;
};

}  // namespace korvel::sim::debug
