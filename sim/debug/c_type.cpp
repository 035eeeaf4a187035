// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/c_type.h"

#include <cstdlib>

namespace korvel::sim::debug {
namespace {

// Each part starting with D wraps the type built from the rest of the chain, so the recursion runs
// from the outermost derivation down to the specifier, the only place isSigned is stored. For
// DA10, DX, SI the int has size 2, the xdata pointer 2 and the array 10 * 2 = 20.
CType FromChain(const std::vector<std::string>& chain, size_t at, bool isSigned, const DebugInfo& info,
                std::string_view module) {
    CType type;
    if (at >= chain.size()) {
        type.kind = TypeKind::Void;
        return type;
    }
    const std::string& part = chain[at];
    if (part.size() >= 2 && part[0] == 'D') {
        // The target comes first because an array's size needs its element's. A chain that ends
        // after a D part still yields a target, of kind Void.
        auto target = std::make_shared<CType>(FromChain(chain, at + 1, isSigned, info, module));
        switch (part[1]) {
            case 'A':
                type.kind = TypeKind::Array;
                // atoi stops at the first character that is no digit and gives 0 when there is
                // none.
                type.count = std::atoi(part.c_str() + 2);
                type.size = type.count * target->size;
                break;
            case 'F':
                type.kind = TypeKind::Function;
                type.size = 2;
                break;
            // Any other letter makes a pointer, and one without a space of its own counts as
            // generic.
            default: {
                type.kind = TypeKind::Pointer;
                const char letter = part[1];
                type.space = letter == 'X'   ? PointerSpace::Xdata
                             : letter == 'C' ? PointerSpace::Code
                             : letter == 'D' ? PointerSpace::Data
                             : letter == 'I' ? PointerSpace::Idata
                             : letter == 'P' ? PointerSpace::Pdata
                                             : PointerSpace::Generic;
                type.size = PointerSize(type.space);
            }
        }
        type.target = std::move(target);
        return type;
    }
    // A specifier: "SC", "SI", "STpoint", "SB0$1".
    type.isSigned = isSigned;
    // A part too short to hold a letter is read as a char.
    type.letter = part.size() >= 2 ? part[1] : 'C';
    switch (type.letter) {
        case 'C': type.size = 1; break;
        case 'S':
        case 'I': type.size = 2; break;
        case 'L': type.size = 4; break;
        case 'Q': type.size = 8; break;
        case 'F':
            type.kind = TypeKind::Float;
            type.size = 4;
            break;
        case 'V':
            type.kind = TypeKind::Void;
            type.size = 1;
            break;
        case 'X':  // sbit
            type.kind = TypeKind::Bit;
            type.bitWidth = 1;
            break;
        case 'B': {  // a bit variable or a bit-field: start$width
            type.kind = TypeKind::Bit;
            const size_t dollar = part.find('$');
            type.bitStart = std::atoi(part.c_str() + 2);
            type.bitWidth = dollar == std::string::npos ? 1 : std::atoi(part.c_str() + dollar + 1);
            // The size counts from bit 0 of the first byte, not from the start bit: start 6 and
            // width 3 give (6 + 3 + 7) / 8 = 2 bytes.
            type.size = (type.bitStart + type.bitWidth + 7) / 8;
            break;
        }
        case 'T':
            type.kind = TypeKind::Struct;
            type.tag = part.substr(2);
            type.layout = info.FindStruct(type.tag, module);
            // A tag without a layout gets size 0, and so does an array of it.
            type.size = type.layout ? type.layout->Size() : 0;
            break;
        default: break;
    }
    return type;
}

// The declarator part of a name: what follows the specifier.
std::string Declarator(const CType& type, const std::string& inner) {
    // The text grows around inner while the walk goes from the outermost type inwards. Brackets
    // bind tighter than the star, so a pointer to an array or function needs parentheses: a
    // pointer to char[4] gives "(*)" and then "(*)[4]", an array of four pointers "[4]" and then
    // "*[4]".
    switch (type.kind) {
        case TypeKind::Pointer: {
            const bool wrap = type.target->kind == TypeKind::Array || type.target->kind == TypeKind::Function;
            return Declarator(*type.target, wrap ? "(*" + inner + ")" : "*" + inner);
        }
        case TypeKind::Array: return Declarator(*type.target, inner + "[" + std::to_string(type.count) + "]");
        case TypeKind::Function: return Declarator(type.target ? *type.target : CType{}, inner + "()");
        default: return inner;
    }
}

// The result refers into the type passed in or one of its targets, so it must not outlive them. A
// derived type without a target is returned itself.
const CType& Specifier(const CType& type) {
    return (type.kind == TypeKind::Pointer || type.kind == TypeKind::Array || type.kind == TypeKind::Function) &&
                   type.target
               ? Specifier(*type.target)
               : type;
}

}  // namespace

// A generic pointer carries a tag byte besides its 16-bit address; data, idata and pdata addresses
// fit in one byte.
int PointerSize(PointerSpace space) {
    switch (space) {
        case PointerSpace::Generic: return 3;
        case PointerSpace::Xdata:
        case PointerSpace::Code: return 2;
        default: return 1;
    }
}

// An empty chain gives void.
CType TypeOf(const TypeInfo& type, const DebugInfo& info, std::string_view module) {
    return FromChain(type.chain, 0, type.isSigned, info, module);
}

CType PointerTo(CType target, PointerSpace space) {
    CType type;
    type.kind = TypeKind::Pointer;
    type.space = space;
    type.size = PointerSize(space);
    type.target = std::make_shared<CType>(std::move(target));
    return type;
}

// The specifier's name goes left of the declarator, as in C. Pointer spaces and bit-field widths
// don't show.
std::string TypeName(const CType& type) {
    const CType& base = Specifier(type);
    std::string name;
    switch (base.kind) {
        case TypeKind::Void: name = "void"; break;
        case TypeKind::Float: name = "float"; break;
        case TypeKind::Bit: name = "__bit"; break;
        case TypeKind::Struct: name = (base.layout && base.layout->IsUnion() ? "union " : "struct ") + base.tag; break;
        default:
            name = base.isSigned ? "" : "unsigned ";
            name += base.letter == 'C'   ? "char"
                    : base.letter == 'S' ? "short"
                    : base.letter == 'L' ? "long"
                    : base.letter == 'Q' ? "long long"
                                         : "int";
    }
    const std::string declarator = Declarator(type, "");
    if (declarator.empty()) return name;
    return name + (declarator[0] == '*' || declarator[0] == '(' ? " " : " ") + declarator;
}

}  // namespace korvel::sim::debug
