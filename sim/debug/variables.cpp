// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/debug/variables.h"

#include <cmath>

#include "sim/debug/value_format.h"

namespace korvel::sim::debug {
namespace {

// Runs one print or one assignment from the command text to a result. Each call makes its own
// Memories, evaluates the expressions through it together with the Inspector's lasting state_,
// then formats or stores the value. Memories gathers flags while it is read and written, so the
// notes are built last. A failed evaluation or store ends the call and comes back as the Result's
// error. ReadValue and WriteValue are one-shot wrappers that put a new Inspector around a single
// name.
constexpr char kXramOffRead[] = "(встроенная XRAM выключена: в CFG842 бит XRAMEN = 0, и программа читает здесь 0xFF)";
constexpr char kXramOffWrite[] =
    "(встроенная XRAM выключена: в CFG842 бит XRAMEN = 0; программа увидит записанное, когда включит её)";
constexpr char kXramPast[] = "(адрес за пределами встроенной XRAM: программа читает здесь 0xFF)";

// Both notes can come together; only the switched-off one has a separate wording for writes.
std::vector<std::string> Notes(const Memories& memories, bool written) {
    std::vector<std::string> notes;
    if (memories.XramWasOff()) notes.emplace_back(written ? kXramOffWrite : kXramOffRead);
    if (memories.XramWasPast()) notes.emplace_back(kXramPast);
    return notes;
}

// The '=' of an assignment: not part of ==, !=, <=, >=.
size_t AssignmentSign(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') continue;
        const bool before =
            i > 0 && (text[i - 1] == '=' || text[i - 1] == '!' || text[i - 1] == '<' || text[i - 1] == '>');
        const bool after = i + 1 < text.size() && text[i + 1] == '=';
        // Steps over both signs of ==, so a[i==1] = 5 is split at the last '=', index 8. A plain
        // x==5 finds nothing, and Assign then answers with the usage line.
        if (after) {
            ++i;
            continue;
        }
        if (!before) return i;
    }
    return std::string_view::npos;
}

}  // namespace

bool IsPrintFormat(char format) {
    // 0 needs its own test: the view ends before the literal's terminator, so find never meets it.
    return format == 0 || std::string_view("xdutoc").find(format) != std::string_view::npos;
}

Result<ShownValue> Inspector::Print(Debugger& debugger, std::string_view expression, char format) {
    Memories memories(debugger);
    auto value = EvaluateExpression(memories, expression, state_);
    if (!value) return Result<ShownValue>::Fail(value.error());
    ShownValue shown;
    shown.text = FormatValue(memories, value.value(), format);
    if (const SymbolInfo* symbol = value.value().symbol; symbol && symbol->space == Space::Register) {
        // Registers are joined in the symbol's order: 7 and 6 give "R7,R6".
        for (int r : symbol->registers) shown.register_ += (shown.register_.empty() ? "R" : ",R") + std::to_string(r);
        shown.mayBeStale = true;
    }
    shown.notes = Notes(memories, false);
    return Result<ShownValue>::Ok(std::move(shown));
}

Result<std::vector<std::string>> Inspector::Assign(Debugger& debugger, std::string_view assignment) {
    using Assigned = Result<std::vector<std::string>>;
    const size_t sign = AssignmentSign(assignment);
    if (sign == std::string_view::npos) return Assigned::Fail("Нужно: set var ИМЯ = ЧИСЛО.");
    std::string_view left = assignment.substr(0, sign);
    while (!left.empty() && (left.back() == ' ' || left.back() == '\t')) left.remove_suffix(1);
    while (!left.empty() && (left.front() == ' ' || left.front() == '\t')) left.remove_prefix(1);
    // The program counter is no variable of the program's, but gdb's $pc is assignable.
    if (const auto r = Debugger::RegisterNamed(left); r && *r == Debugger::Register::PC) {
        Memories memories(debugger);
        auto value = EvaluateExpression(memories, assignment.substr(sign + 1), state_);
        if (!value) return Assigned::Fail(value.error());
        // Goes to the debugger directly, past AssignValue, and this branch returns no notes.
        debugger.Write(*r, unsigned(memories.Raw(value.value())));
        return Assigned::Ok({});
    }
    Memories memories(debugger);
    auto target = EvaluateExpression(memories, left, state_);
    if (!target) return Assigned::Fail(target.error());
    auto value = EvaluateExpression(memories, assignment.substr(sign + 1), state_);
    if (!value) return Assigned::Fail(value.error());
    // Reached only when both sides evaluated, so an error on the right side means nothing is
    // stored.
    auto done = AssignValue(memories, target.value(), value.value());
    if (!done) return Assigned::Fail(done.error());
    return Assigned::Ok(Notes(memories, true));
}

Result<ShownValue> ReadValue(Debugger& debugger, std::string_view name, bool hex) {
    Inspector inspector;
    return inspector.Print(debugger, name, hex ? 'x' : 0);
}

Result<Done> WriteValue(Debugger& debugger, std::string_view name, double value) {
    Inspector inspector;
    const double whole = std::trunc(value);
    // The number travels as text, so a whole value must be spelled without a fraction: 5.0 becomes
    // "5", while 2.5 becomes "2.500000". The 1e18 bound keeps the cast inside long long.
    const std::string number = whole == value && std::fabs(value) < 1e18 ? std::to_string(static_cast<long long>(value))
                                                                         : std::to_string(value);
    auto assigned = inspector.Assign(debugger, std::string(name) + " = " + number);
    if (!assigned) return Result<Done>::Fail(assigned.error());
    return Result<Done>::Ok({});
}

}  // namespace korvel::sim::debug
