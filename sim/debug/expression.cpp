// SPDX-License-Identifier: GPL-3.0-or-later
// A recursive-descent parser that evaluates as it reads: C's precedence for
// the operators it knows, integers computed exactly (no 16-bit overflow of
// SDCC's int), a float as soon as one side is one.
#include "sim/debug/expression.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "sim/cpu/aduc842_sfr.h"
#include "sim/cpu/aduc842_sfr_bits.h"
#include "sim/cpu/aduc842_sfr_table.h"

namespace korvel::sim::debug {
namespace {

using Evaluated = Result<Value>;

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

CType IntegerType(int size, bool isSigned) {
    CType type;
    type.size = size;
    type.isSigned = isSigned;
    type.letter = size == 1 ? 'C' : size == 2 ? 'I' : size == 4 ? 'L' : 'Q';
    return type;
}

Value Computed(CType type, uint64_t raw, std::string text) {
    Value value;
    value.type = std::move(type);
    for (int i = 0; i < value.type.size; ++i) value.bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    value.text = std::move(text);
    return value;
}

Value IntegerValue(long long number, std::string text) {
    const bool fits16 = number >= -32768 && number <= 32767;
    const bool fits32 = number >= -2147483648LL && number <= 2147483647LL;
    return Computed(IntegerType(fits16 ? 2 : fits32 ? 4 : 8, true), static_cast<uint64_t>(number), std::move(text));
}

Value FloatValue(double number, std::string text) {
    CType type;
    type.kind = TypeKind::Float;
    type.size = 4;
    const auto f = static_cast<float>(number);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return Computed(type, bits, std::move(text));
}

struct Number {
    bool isFloat = false;
    long long integer = 0;
    double real = 0;
    double AsDouble() const { return isFloat ? real : double(integer); }
};

class Parser {
public:
    Parser(Memories& memories, std::string_view text, EvaluationState& state)
        : memories_(memories), text_(text), state_(state) {}

    Evaluated Run() {
        auto value = Or();
        if (!value) return value;
        Skip();
        if (at_ < text_.size()) return Syntax();
        return value;
    }

private:
    // ---- Tokens
    void Skip() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }
    bool Peek(std::string_view token) {
        Skip();
        return text_.substr(at_, token.size()) == token;
    }
    bool Take(std::string_view token) {
        if (!Peek(token)) return false;
        at_ += token.size();
        return true;
    }
    static bool IsNameChar(char c, bool first) {
        return c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (!first && c >= '0' && c <= '9');
    }
    std::string_view Name() {
        Skip();
        const size_t start = at_;
        while (at_ < text_.size() && IsNameChar(text_[at_], at_ == start)) ++at_;
        return text_.substr(start, at_ - start);
    }
    Evaluated Syntax() const {
        return Evaluated::Fail("Не разобрать выражение " + Quoted(text_) + ": C-выражение, например pt.x + 1.");
    }
    std::string From(size_t start) const {
        std::string_view t = text_.substr(start, at_ - start);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return std::string(t);
    }

    // ---- Numbers
    std::optional<Number> ToNumber(const Value& v) {
        Number n;
        if (v.type.kind == TypeKind::Float) {
            const auto bits = static_cast<uint32_t>(memories_.Raw(v));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            n.isFloat = true;
            n.real = f;
            return n;
        }
        if (v.type.kind == TypeKind::Pointer) {
            n.integer = static_cast<long long>(memories_.Raw(v));
            return n;
        }
        if (v.type.kind == TypeKind::Bit) {
            n.integer = static_cast<long long>(memories_.Raw(v) >> v.type.bitStart & ((1ULL << v.type.bitWidth) - 1));
            return n;
        }
        if (v.type.kind != TypeKind::Integer) return std::nullopt;
        const uint64_t raw = memories_.Raw(v);
        const unsigned bits = unsigned(8 * std::min(v.type.size, 8));
        n.integer = static_cast<long long>(raw);
        if (v.type.isSigned && bits < 64) n.integer = static_cast<long long>(raw << (64 - bits)) >> (64 - bits);
        return n;
    }
    Evaluated NotNumber(const Value& v) const {
        return Evaluated::Fail(Quoted(v.text) + " — не число: " + TypeName(v.type) + ".");
    }

    // ---- Grammar
    template <typename Next>
    Evaluated Binary(Next next, std::initializer_list<std::string_view> ops) {
        const size_t start = at_;
        auto left = (this->*next)();
        for (;;) {
            if (!left) return left;
            std::string_view op;
            for (std::string_view o : ops)
                // "<" is not the start of "<=", nor "&" of "&&".
                if (Peek(o) && !(o.size() == 1 && at_ + 1 < text_.size() &&
                                 (text_[at_ + 1] == '=' || (o == "&" && text_[at_ + 1] == '&') ||
                                  (o == "|" && text_[at_ + 1] == '|')))) {
                    op = o;
                    break;
                }
            if (op.empty()) return left;
            at_ += op.size();
            auto right = (this->*next)();
            if (!right) return right;
            left = Apply(op, left.value(), right.value(), From(start));
        }
    }
    Evaluated Or() { return Binary(&Parser::And, {"||"}); }
    Evaluated And() { return Binary(&Parser::Equality, {"&&"}); }
    Evaluated Equality() { return Binary(&Parser::Relational, {"==", "!="}); }
    Evaluated Relational() { return Binary(&Parser::Additive, {"<=", ">=", "<", ">"}); }
    Evaluated Additive() { return Binary(&Parser::Multiplicative, {"+", "-"}); }
    Evaluated Multiplicative() { return Binary(&Parser::Unary, {"*", "/", "%"}); }

    Evaluated Unary() {
        const size_t start = at_;
        for (std::string_view op : {"-", "+", "!", "~", "*", "&"}) {
            if (!Peek(op) || Peek("&&")) continue;
            at_ += op.size();
            auto operand = Unary();
            if (!operand) return operand;
            const std::string text = From(start);
            if (op == "*") return Dereference(operand.value(), text);
            if (op == "&") return AddressOf(operand.value(), text);
            const auto n = ToNumber(Decayed(operand.value()));
            if (!n) return NotNumber(operand.value());
            if (op == "+") return Evaluated::Ok(operand.value());
            if (op == "!") return Evaluated::Ok(IntegerValue(n->AsDouble() == 0, text));
            if (op == "~") {
                if (n->isFloat) return NotNumber(operand.value());
                return Evaluated::Ok(IntegerValue(~n->integer, text));
            }
            return Evaluated::Ok(n->isFloat ? FloatValue(-n->real, text) : IntegerValue(-n->integer, text));
        }
        return Postfix();
    }

    Evaluated Postfix() {
        const size_t start = at_;
        auto value = Primary();
        for (;;) {
            if (!value) return value;
            if (Take("[")) {
                auto index = Or();
                if (!index) return index;
                if (!Take("]")) return Syntax();
                value = Index(value.value(), index.value(), From(start));
            } else if (Take("->")) {
                auto pointee = Dereference(value.value(), value.value().text);
                if (!pointee) return pointee;
                value = Member(pointee.value(), Name(), From(start));
            } else if (Peek(".") && !Peek("..")) {
                ++at_;
                Skip();
                if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7') {
                    // "P3.2": a bit of a bit-addressable SFR, as the datasheet writes it.
                    const int bit = text_[at_++] - '0';
                    value = SfrBit(value.value(), bit, From(start));
                } else {
                    value = Member(value.value(), Name(), From(start));
                }
            } else {
                return value;
            }
        }
    }

    Evaluated Primary() {
        Skip();
        if (at_ >= text_.size()) return Syntax();
        const size_t start = at_;
        const char c = text_[at_];
        if (Take("(")) {
            auto inner = Or();
            if (!inner) return inner;
            if (!Take(")")) return Syntax();
            inner.value().text = From(start);
            return inner;
        }
        if (c == '\'') return CharLiteral();
        if (c >= '0' && c <= '9') return NumberLiteral();
        const std::string_view name = Name();
        if (name.empty()) return Syntax();
        return Lookup(name);
    }

    Evaluated CharLiteral() {
        const size_t start = at_++;
        if (at_ >= text_.size()) return Syntax();
        int code = static_cast<unsigned char>(text_[at_++]);
        if (code == '\\' && at_ < text_.size()) {
            const char e = text_[at_++];
            const char* escapes = "n\nt\tr\ra\ab\bf\fv\v0\0\\\\''\"\"";
            code = -1;
            for (const char* p = escapes; *p; p += 2)
                if (*p == e) code = static_cast<unsigned char>(p[1]);
            if (e == '0') code = 0;
            if (code < 0) return Syntax();
        }
        if (!Take("'")) return Syntax();
        return Evaluated::Ok(IntegerValue(code, From(start)));
    }

    Evaluated NumberLiteral() {
        const size_t start = at_;
        const std::string rest(text_.substr(at_));
        char* end = nullptr;
        const bool hex = rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
        const bool binary = rest.size() > 1 && rest[0] == '0' && (rest[1] == 'b' || rest[1] == 'B');
        size_t digits = 0;
        while (digits < rest.size() && ((rest[digits] >= '0' && rest[digits] <= '9') || rest[digits] == '.')) ++digits;
        if (!hex && !binary && rest.substr(0, digits).find('.') != std::string::npos) {
            const double real = std::strtod(rest.c_str(), &end);
            at_ += size_t(end - rest.c_str());
            if (at_ < text_.size() && (text_[at_] == 'f' || text_[at_] == 'F')) ++at_;
            return Evaluated::Ok(FloatValue(real, From(start)));
        }
        const unsigned long long whole = binary ? std::strtoull(rest.c_str() + 2, &end, 2)
                                                : std::strtoull(rest.c_str(), &end,
                                                                hex              ? 16
                                                                : rest[0] == '0' ? 8
                                                                                 : 10);
        at_ += size_t(end - rest.c_str());
        while (at_ < text_.size() && (text_[at_] == 'u' || text_[at_] == 'U' || text_[at_] == 'l' || text_[at_] == 'L'))
            ++at_;
        if (at_ < text_.size() && IsNameChar(text_[at_], false)) return Syntax();
        return Evaluated::Ok(IntegerValue(static_cast<long long>(whole), From(start)));
    }

    // ---- Names
    Evaluated Lookup(std::string_view name) {
        Debugger& d = memories_.Engine();
        const std::string text(name);
        if (d.Info()) {
            if (const SymbolInfo* symbol = d.Info()->FindVariable(name, d.Function())) return Symbol(*symbol);
        }
        using R = Debugger::Register;
        if (const auto r = Debugger::RegisterNamed(name)) {
            Value v;
            v.text = text;
            v.type = IntegerType(*r == R::DPTR || *r == R::PC ? 2 : 1, false);
            switch (*r) {
                case R::A: v.places = {{Memory::Sfr, sfr::ACC}}; break;
                case R::B: v.places = {{Memory::Sfr, sfr::B}}; break;
                case R::PSW: v.places = {{Memory::Sfr, sfr::PSW}}; break;
                case R::SP: v.places = {{Memory::Sfr, sfr::SP}}; break;
                case R::DPTR: v.places = {{Memory::Sfr, sfr::DPL}, {Memory::Sfr, sfr::DPH}}; break;
                case R::PC: v = Computed(v.type, d.Pc(), text); break;
                default: {
                    const unsigned bank = d.Read(R::PSW) & 0x18;
                    v.places = {{Memory::Iram, bank + unsigned(int(*r) - int(R::R0))}};
                }
            }
            return Evaluated::Ok(std::move(v));
        }
        if (const auto address = Debugger::SfrNamed(name)) {
            Value v;
            v.text = text;
            v.places = {{Memory::Sfr, *address}};
            return Evaluated::Ok(std::move(v));
        }
        if (const auto bit = sfr::BitNamed(name)) return Evaluated::Ok(BitAt(*bit, text));
        std::string message = "Нет символа " + Quoted(name) + " в текущем контексте.";
        if (d.Info() && d.Info()->HasOverlaidLocals(d.Function()) && !state_.overlayHintGiven) {
            state_.overlayHintGiven = true;
            message.pop_back();
            message += ": SDCC совместил локальные переменные функций (overlay), соберите программу с --nooverlay.";
        }
        return Evaluated::Fail(message);
    }

    Value BitAt(unsigned bitAddress, std::string text) {
        Value v;
        v.text = std::move(text);
        v.type.kind = TypeKind::Bit;
        v.type.bitWidth = 1;
        v.type.bitStart = int(bitAddress & 7);
        v.places = {bitAddress >= 0x80 ? Place{Memory::Sfr, bitAddress & 0xF8}
                                       : Place{Memory::Iram, 0x20 + bitAddress / 8}};
        return v;
    }

    Evaluated Symbol(const SymbolInfo& symbol) {
        Debugger& d = memories_.Engine();
        Value v;
        v.text = symbol.name;
        v.symbol = &symbol;
        const FunctionInfo* function = d.Function();
        v.type = TypeOf(symbol.type, *d.Info(),
                        !symbol.module.empty() ? symbol.module
                        : function             ? function->module
                                               : "");
        const int size = std::max(v.type.size, 1);
        if (symbol.space == Space::Register) {
            if (symbol.registers.empty())
                return Evaluated::Fail("Значения " + Quoted(symbol.name) + " нет: оптимизатор не оставил ему места.");
            const unsigned bank = d.Read(Debugger::Register::PSW) & 0x18;
            for (int r : symbol.registers) v.places.push_back({Memory::Iram, bank + unsigned(r)});
            return Evaluated::Ok(std::move(v));
        }
        if (symbol.space == Space::Stack)
            return Evaluated::Fail("Переменная " + Quoted(symbol.name) +
                                   " лежит в стеке: такие отладчик не показывает.");
        if (!symbol.address)
            return Evaluated::Fail("У " + Quoted(symbol.name) + " нет адреса в отладочной информации.");
        const uint32_t a = *symbol.address;
        switch (symbol.space) {
            case Space::Bit:
            case Space::SfrBit: {
                Value bit = BitAt(a, symbol.name);
                bit.symbol = &symbol;
                return Evaluated::Ok(std::move(bit));
            }
            case Space::Sfr:
                for (int i = 0; i < size; ++i) v.places.push_back({Memory::Sfr, a + unsigned(i)});
                break;
            case Space::Data:
            case Space::Idata: v.places = memories_.PlacesAt({PointerSpace::Idata, a}, size); break;
            case Space::Xdata: v.places = memories_.PlacesAt({PointerSpace::Xdata, a}, size); break;
            case Space::Pdata: v.places = memories_.PlacesAt({PointerSpace::Pdata, a}, size); break;
            case Space::Code: v.places = memories_.PlacesAt({PointerSpace::Code, a}, size); break;
            default: return Evaluated::Fail("Переменную " + Quoted(symbol.name) + " отладчик не умеет читать.");
        }
        return Evaluated::Ok(std::move(v));
    }

    // ---- Operators
    // An array used as a value is a pointer to its first element.
    Value Decayed(const Value& v) {
        if (v.type.kind != TypeKind::Array || !v.IsObject()) return v;
        const Place& first = v.places.front();
        const PointerSpace space = first.memory == Memory::Xram   ? PointerSpace::Xdata
                                   : first.memory == Memory::Code ? PointerSpace::Code
                                                                  : PointerSpace::Idata;
        return PointerValue(*v.type.target, {space, first.address}, v.text);
    }

    // A generic pointer, as C's & gives it on this compiler.
    Value PointerValue(const CType& target, Target where, std::string text) {
        const uint8_t tag = where.space == PointerSpace::Code                                         ? 0x80
                            : where.space == PointerSpace::Idata || where.space == PointerSpace::Data ? 0x40
                                                                                                      : 0x00;
        return Computed(PointerTo(target, PointerSpace::Generic), uint64_t(tag) << 16 | (where.address & 0xFFFF),
                        std::move(text));
    }

    Evaluated AddressOf(const Value& v, const std::string& text) {
        if (!v.IsObject() || v.type.kind == TypeKind::Bit || v.places.front().memory == Memory::Sfr ||
            (v.symbol && v.symbol->space == Space::Register))
            return Evaluated::Fail("У " + Quoted(v.text) + " нет адреса в памяти.");
        const Place& first = v.places.front();
        const PointerSpace space = first.memory == Memory::Xram   ? PointerSpace::Xdata
                                   : first.memory == Memory::Code ? PointerSpace::Code
                                                                  : PointerSpace::Idata;
        return Evaluated::Ok(PointerValue(v.type, {space, first.address}, text));
    }

    Evaluated Dereference(const Value& value, const std::string& text) {
        const Value v = Decayed(value);
        if (v.type.kind != TypeKind::Pointer) return Evaluated::Fail(Quoted(value.text) + " — не указатель.");
        if (v.type.target->kind == TypeKind::Void || v.type.target->kind == TypeKind::Function)
            return Evaluated::Fail("Разыменовать " + Quoted(value.text) + " нельзя: это " + TypeName(v.type) + ".");
        Value pointee;
        pointee.type = *v.type.target;
        pointee.text = text;
        pointee.places = memories_.PlacesAt(memories_.PointsTo(v), pointee.type.size);
        return Evaluated::Ok(std::move(pointee));
    }

    Evaluated Index(const Value& array, const Value& index, const std::string& text) {
        const auto n = ToNumber(index);
        if (!n || n->isFloat) return Evaluated::Fail("Индекс " + Quoted(index.text) + " — не целое число.");
        if (array.type.kind == TypeKind::Array && array.IsObject()) {
            if (n->integer < 0 || n->integer >= array.type.count)
                return Evaluated::Fail("Индекс за пределами " + Quoted(array.text) + ".");
            Value element;
            element.type = *array.type.target;
            element.text = text;
            const auto from = array.places.begin() + n->integer * element.type.size;
            element.places.assign(from, from + element.type.size);
            return Evaluated::Ok(std::move(element));
        }
        if (array.type.kind != TypeKind::Pointer)
            return Evaluated::Fail(Quoted(array.text) + " — не массив и не указатель.");
        auto moved = Offset(array, n->integer, text);
        return Dereference(moved, text);
    }

    Value Offset(const Value& pointer, long long count, const std::string& text) {
        Target where = memories_.PointsTo(pointer);
        where.address = static_cast<uint32_t>(where.address + count * std::max(pointer.type.target->size, 1));
        if (pointer.type.space == PointerSpace::Generic) return PointerValue(*pointer.type.target, where, text);
        return Computed(pointer.type, where.address, text);
    }

    Evaluated Member(const Value& v, std::string_view name, const std::string& text) {
        if (name.empty()) return Syntax();
        if (v.type.kind != TypeKind::Struct || !v.type.layout)
            return Evaluated::Fail(Quoted(v.text) + " — не структура: у неё нет полей.");
        for (const MemberInfo& m : v.type.layout->members) {
            if (m.name != name) continue;
            Value member;
            member.text = text;
            member.type = TypeOf(m.type, *memories_.Engine().Info(), v.type.layout->module);
            const size_t size = size_t(std::max(member.type.size, 1));
            const size_t from = size_t(m.offset);
            if (v.IsObject()) {
                if (from + size > v.places.size()) return Evaluated::Fail("Поле " + Quoted(name) + " вне структуры.");
                member.places.assign(v.places.begin() + long(from), v.places.begin() + long(from + size));
            } else {
                member.bytes.assign(v.bytes.begin() + long(from),
                                    v.bytes.begin() + long(std::min(from + size, v.bytes.size())));
            }
            return Evaluated::Ok(std::move(member));
        }
        return Evaluated::Fail("В " + TypeName(v.type) + " нет поля " + Quoted(name) + ".");
    }

    Evaluated SfrBit(const Value& v, int bit, const std::string& text) {
        if (!v.IsObject() || v.places.size() != 1 || v.places[0].memory != Memory::Sfr || (v.places[0].address & 7))
            return Evaluated::Fail(Quoted(v.text) + " — не SFR с адресуемыми битами.");
        return Evaluated::Ok(BitAt(v.places[0].address + unsigned(bit), text));
    }

    Evaluated Apply(std::string_view op, const Value& leftValue, const Value& rightValue, const std::string& text) {
        const Value left = Decayed(leftValue), right = Decayed(rightValue);
        const bool lp = left.type.kind == TypeKind::Pointer, rp = right.type.kind == TypeKind::Pointer;
        if ((op == "+" || op == "-") && lp && !rp) {
            const auto n = ToNumber(right);
            if (!n || n->isFloat) return NotNumber(rightValue);
            return Evaluated::Ok(Offset(left, op == "+" ? n->integer : -n->integer, text));
        }
        if (op == "-" && lp && rp) {
            const Target a = memories_.PointsTo(left), b = memories_.PointsTo(right);
            const long long size = std::max(left.type.target->size, 1);
            return Evaluated::Ok(IntegerValue((static_cast<long long>(a.address) - b.address) / size, text));
        }
        auto a = ToNumber(left);
        if (!a) return NotNumber(leftValue);
        auto b = ToNumber(right);
        if (!b) return NotNumber(rightValue);
        if (lp && rp) {
            a->integer = memories_.PointsTo(left).address;
            b->integer = memories_.PointsTo(right).address;
        }
        const bool real = a->isFloat || b->isFloat;
        const double x = a->AsDouble(), y = b->AsDouble();
        const long long i = a->integer, j = b->integer;
        if (op == "==") return Evaluated::Ok(IntegerValue(real ? x == y : i == j, text));
        if (op == "!=") return Evaluated::Ok(IntegerValue(real ? x != y : i != j, text));
        if (op == "<") return Evaluated::Ok(IntegerValue(real ? x < y : i < j, text));
        if (op == ">") return Evaluated::Ok(IntegerValue(real ? x > y : i > j, text));
        if (op == "<=") return Evaluated::Ok(IntegerValue(real ? x <= y : i <= j, text));
        if (op == ">=") return Evaluated::Ok(IntegerValue(real ? x >= y : i >= j, text));
        if (op == "&&") return Evaluated::Ok(IntegerValue(x != 0 && y != 0, text));
        if (op == "||") return Evaluated::Ok(IntegerValue(x != 0 || y != 0, text));
        if ((op == "/" || op == "%") && (real ? y == 0 : j == 0)) return Evaluated::Fail("Деление на ноль.");
        if (real) {
            if (op == "%") return NotNumber(a->isFloat ? leftValue : rightValue);
            const double r = op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y;
            return Evaluated::Ok(FloatValue(r, text));
        }
        const long long r = op == "+" ? i + j : op == "-" ? i - j : op == "*" ? i * j : op == "/" ? i / j : i % j;
        return Evaluated::Ok(IntegerValue(r, text));
    }

    Memories& memories_;
    std::string_view text_;
    EvaluationState& state_;
    size_t at_ = 0;
};

// A number converted to `type`'s bytes, as C's assignment converts it.
std::vector<uint8_t> Converted(const CType& type, double real, long long integer, bool isFloat) {
    uint64_t raw = static_cast<uint64_t>(isFloat ? static_cast<long long>(std::trunc(real)) : integer);
    if (type.kind == TypeKind::Float) {
        const auto f = static_cast<float>(isFloat ? real : double(integer));
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        raw = bits;
    }
    std::vector<uint8_t> bytes;
    for (int i = 0; i < std::max(type.size, 1); ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    return bytes;
}

}  // namespace

Result<Value> EvaluateExpression(Memories& memories, std::string_view text, EvaluationState& state) {
    return Parser(memories, text, state).Run();
}

Result<Done> AssignValue(Memories& memories, const Value& target, const Value& value) {
    using Assigned = Result<Done>;
    if (!target.IsObject()) return Assigned::Fail(Quoted(target.text) + " — не переменная: присвоить ей нельзя.");
    const CType& type = target.type;
    if (type.kind == TypeKind::Struct || type.kind == TypeKind::Array) {
        if (value.type.kind == type.kind && value.type.size == type.size && TypeName(value.type) == TypeName(type)) {
            const std::vector<uint8_t> bytes = memories.Bytes(value);
            for (size_t i = 0; i < target.places.size() && i < bytes.size(); ++i)
                memories.Write(target.places[i], bytes[i]);
            return Assigned::Ok({});
        }
        const bool array = type.kind == TypeKind::Array;
        return Assigned::Fail("Нельзя присвоить " + Quoted(value.text) + (array ? " массиву " : " структуре ") +
                              Quoted(target.text) + " (" + TypeName(type) + "): присвойте " +
                              (array ? "его элементы по одному, например set var " + target.text + "[0] = 1."
                                     : "её поля по одному, например set var " + target.text + "." +
                                           (type.layout && !type.layout->members.empty() ? type.layout->members[0].name
                                                                                         : std::string("x")) +
                                           " = 1."));
    }
    if (type.kind == TypeKind::Pointer && value.type.kind == TypeKind::Pointer) {
        // Another kind of pointer: the same place, written as this pointer writes it.
        Target where = memories.PointsTo(value);
        uint64_t raw = where.address;
        if (type.space == PointerSpace::Generic) {
            const uint8_t tag = where.space == PointerSpace::Code    ? 0x80
                                : where.space == PointerSpace::Pdata ? 0x60
                                : where.space == PointerSpace::Xdata ? 0x00
                                                                     : 0x40;
            raw |= uint64_t(tag) << 16;
        }
        for (size_t i = 0; i < target.places.size(); ++i)
            memories.Write(target.places[i], static_cast<uint8_t>(raw >> (8 * i)));
        return Assigned::Ok({});
    }
    // The right side as a number.
    double real = 0;
    long long integer = 0;
    bool isFloat = false;
    {
        const uint64_t raw = memories.Raw(value);
        switch (value.type.kind) {
            case TypeKind::Float: {
                const auto bits = static_cast<uint32_t>(raw);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                real = f;
                isFloat = true;
                break;
            }
            case TypeKind::Bit:
                integer = static_cast<long long>(raw >> value.type.bitStart & ((1ULL << value.type.bitWidth) - 1));
                break;
            case TypeKind::Integer:
            case TypeKind::Pointer: {
                const unsigned bits = unsigned(8 * std::min(value.type.size, 8));
                integer = static_cast<long long>(raw);
                if (value.type.isSigned && bits < 64)
                    integer = static_cast<long long>(raw << (64 - bits)) >> (64 - bits);
                break;
            }
            default: return Assigned::Fail(Quoted(value.text) + " — не число: " + TypeName(value.type) + ".");
        }
    }
    if (type.kind == TypeKind::Bit) {
        // A bit or a bit-field: its bits changed, the others kept.
        const uint64_t mask = ((1ULL << type.bitWidth) - 1) << type.bitStart;
        const long long whole = isFloat ? static_cast<long long>(std::trunc(real)) : integer;
        const uint64_t field = type.bitWidth == 1 ? uint64_t(whole != 0) : static_cast<uint64_t>(whole);
        uint64_t raw = memories.Raw(target);
        raw = (raw & ~mask) | (field << type.bitStart & mask);
        for (size_t i = 0; i < target.places.size(); ++i)
            memories.Write(target.places[i], static_cast<uint8_t>(raw >> (8 * i)));
        return Assigned::Ok({});
    }
    const std::vector<uint8_t> bytes = Converted(type, real, integer, isFloat);
    for (size_t i = 0; i < target.places.size() && i < bytes.size(); ++i) memories.Write(target.places[i], bytes[i]);
    return Assigned::Ok({});
}

}  // namespace korvel::sim::debug
