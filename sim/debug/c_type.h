// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A variable's C type, built from SDCC's type chain ("DA2d,DA3d,SC:U",
// "DG,STpoint:S") and its structure records: what the debugger needs to
// read, index, dereference and name it.
#include <memory>
#include <string>

#include "sim/debug/debug_info.h"

namespace korvel::sim::debug {

enum class TypeKind { Integer, Float, Bit, Void, Struct, Array, Pointer, Function };

// Where a pointer points, by SDCC's pointer kinds. A generic pointer's third
// byte tells the memory.
enum class PointerSpace { Generic, Data, Idata, Xdata, Pdata, Code };

struct CType {
    TypeKind kind = TypeKind::Integer;
    int size = 1;
    bool isSigned = false;
    char letter = 'C';  // SDCC's specifier: C char, S short, I int, L long, ...
    std::string tag;    // a structure's or union's
    const StructInfo* layout = nullptr;
    int count = 0;                               // an array's elements
    PointerSpace space = PointerSpace::Generic;  // a pointer's
    int bitStart = 0, bitWidth = 0;              // a bit or bit-field, within its bytes
    std::shared_ptr<const CType> target;         // the element or the pointee

    bool IsScalar() const { return kind == TypeKind::Integer || kind == TypeKind::Float || kind == TypeKind::Bit; }
    bool IsChar() const { return kind == TypeKind::Integer && letter == 'C'; }
};

// The type of `type` (a symbol's or a member's). `module` picks among
// structures of one tag.
CType TypeOf(const TypeInfo& type, const DebugInfo& info, std::string_view module = {});
// A pointer to `target` in `space`.
CType PointerTo(CType target, PointerSpace space);
// The C name: "int", "unsigned char [3]", "struct point *".
std::string TypeName(const CType& type);
int PointerSize(PointerSpace space);

}  // namespace korvel::sim::debug
