// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_viewport.h"

#include <cmath>

namespace korvel::terminal {

bool IsWordCharacter(char16_t c) {
    if (c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;      // Latin-1 and Latin Extended letters
    return c >= 0x400 && c <= 0x52F && !(c >= 0x482 && c <= 0x489);  // Cyrillic letters
}

bool Viewport::Append(std::u16string_view text, bool scrollToEnd) {
    if (text.empty()) return false;
    // Only the last row can change; everything after it is new.
    const std::int64_t firstChanged = layout_.RowCount() - 1;
    store_.Append(text);
    layout_.Update(store_);
    if (scrollToEnd) top_ = MaxTop();
    return firstChanged <= top_ + VisibleRows();
}

void Viewport::Clear() {
    store_.Clear();
    layout_.Clear();
    top_ = anchor_ = caret_ = 0;
    dragging_ = false;
}

std::u16string Viewport::TextRange(std::int64_t start, std::int64_t end) const {
    std::u16string range;
    store_.CopyRange(start, end - start, range);
    return range;
}

void Viewport::SetCell(double cellWidth, int lineHeight) {
    const bool atEnd = top_ == MaxTop();
    cellWidth_ = std::max(1.0, cellWidth);
    lineHeight_ = std::max(1, lineHeight);
    Relayout(atEnd);
}

void Viewport::Resize(int width, int height) {
    const bool atEnd = top_ == MaxTop();
    width_ = width;
    height_ = height;
    Relayout(atEnd);
}

void Viewport::Relayout(bool atEnd) {
    const int columns = std::max(1, static_cast<int>((width_ - 2 * kMargin) / cellWidth_));
    if (columns != layout_.Columns()) {
        // Keep the text at the top of the view (or the end, if it was in sight) in sight.
        const std::int64_t topPosition = layout_.RowAt(top_).start;
        layout_.SetColumns(columns);
        top_ = atEnd ? MaxTop() : layout_.RowOf(topPosition, nullptr);
    }
    top_ = std::clamp<std::int64_t>(top_, 0, MaxTop());
}

int Viewport::VisibleRows() const { return std::max(1, height_ / lineHeight_); }

std::int64_t Viewport::MaxTop() const { return std::max<std::int64_t>(0, layout_.RowCount() - VisibleRows()); }

bool Viewport::ScrollTo(std::int64_t row) {
    const std::int64_t old = top_;
    top_ = std::clamp<std::int64_t>(row, 0, MaxTop());
    return top_ != old;
}

void Viewport::EnsureVisible(std::int64_t position) {
    const std::int64_t row = layout_.RowOf(position, nullptr);
    if (row < top_)
        ScrollTo(row);
    else if (row >= top_ + VisibleRows())
        ScrollTo(row - VisibleRows() + 1);
}

std::int64_t Viewport::PositionAt(int x, int y) const {
    const std::int64_t row = top_ + (y < 0 ? -1 : y / lineHeight_);
    if (row >= layout_.RowCount()) return store_.Length();
    if (row < 0) return 0;
    const int column = static_cast<int>(std::lround((x - kMargin) / cellWidth_));
    return layout_.PositionAt(row, std::max(column, 0));
}

Viewport::Cell Viewport::CellOf(std::int64_t position) const {
    Cell cell{0, 0};
    cell.row = layout_.RowOf(std::clamp<std::int64_t>(position, 0, store_.Length()), &cell.column) - top_;
    return cell;
}

void Viewport::SetSelection(std::int64_t anchor, std::int64_t caret) {
    anchor_ = std::clamp<std::int64_t>(anchor, 0, store_.Length());
    caret_ = std::clamp<std::int64_t>(caret, 0, store_.Length());
}

void Viewport::SelectWordAt(std::int64_t position) {
    const std::int64_t line = layout_.LineOf(position);
    const std::int64_t lineStart = layout_.LineStart(line);
    const std::int64_t lineEnd = layout_.LineEnd(line);
    std::int64_t start = std::clamp(position, lineStart, lineEnd);
    std::int64_t end = start;
    while (start > lineStart && isWordChar_(store_.At(start - 1))) --start;
    while (end < lineEnd && isWordChar_(store_.At(end))) ++end;
    if (start == end && end < lineEnd) ++end;  // not in a word: take the one character
    SetSelection(start, end);
}

bool Viewport::BreakSelected(const WrapLayout::Row& row) const {
    return row.end == layout_.LineEnd(row.line) && SelectionStart() <= row.end && SelectionEnd() > row.end;
}

std::int64_t Viewport::NextPosition(std::int64_t pos) const {
    const std::int64_t line = layout_.LineOf(pos);
    if (pos < layout_.LineEnd(line)) return pos + 1;
    return line + 1 < layout_.LineCount() ? layout_.LineStart(line + 1) : pos;
}

std::int64_t Viewport::PreviousPosition(std::int64_t pos) const {
    const std::int64_t line = layout_.LineOf(pos);
    if (pos > layout_.LineEnd(line)) return layout_.LineEnd(line);  // from inside a break
    if (pos > layout_.LineStart(line)) return pos - 1;
    return line > 0 ? layout_.LineEnd(line - 1) : pos;
}

std::int64_t Viewport::MoveTarget(CaretMove move) const {
    const auto rowMove = [&](std::int64_t delta) {
        int column = 0;
        const std::int64_t row = layout_.RowOf(caret_, &column) + delta;
        if (row < 0) return std::int64_t{0};
        if (row >= layout_.RowCount()) return store_.Length();
        return layout_.PositionAt(row, column);
    };
    switch (move) {
        case CaretMove::NextChar: return NextPosition(caret_);
        case CaretMove::PreviousChar: return PreviousPosition(caret_);
        case CaretMove::NextLine: return rowMove(1);
        case CaretMove::PreviousLine: return rowMove(-1);
        case CaretMove::NextPage: return rowMove(VisibleRows());
        case CaretMove::PreviousPage: return rowMove(-VisibleRows());
        case CaretMove::StartOfRow: return layout_.RowAt(layout_.RowOf(caret_, nullptr)).start;
        case CaretMove::EndOfRow: return layout_.RowAt(layout_.RowOf(caret_, nullptr)).end;
        case CaretMove::StartOfText: return 0;
        case CaretMove::EndOfText: return store_.Length();
    }
    return caret_;
}

void Viewport::MoveCaret(CaretMove move, bool extend) {
    const std::int64_t target = MoveTarget(move);
    SetSelection(extend ? anchor_ : target, target);
    EnsureVisible(caret_);
}

void Viewport::Press(int x, int y, bool extend) {
    const std::int64_t pos = PositionAt(x, y);
    SetSelection(extend ? anchor_ : pos, pos);
    dragging_ = true;
}

void Viewport::DragTo(int x, int y) {
    if (!dragging_) return;
    if (y < 0)
        ScrollBy(-1);
    else if (y >= height_)
        ScrollBy(1);
    SetSelection(anchor_, PositionAt(x, y));
}

bool Viewport::Release() {
    const bool was = dragging_;
    dragging_ = false;
    return was;
}

std::int64_t Viewport::WheelRows(int delta, int rowsPerNotch) {
    if ((delta > 0 && wheelRest_ < 0) || (delta < 0 && wheelRest_ > 0)) wheelRest_ = 0;
    wheelRest_ += static_cast<std::int64_t>(delta) * std::max(rowsPerNotch, 0);
    const std::int64_t rows = wheelRest_ / kWheelNotch;
    wheelRest_ -= rows * kWheelNotch;
    return -rows;
}

}  // namespace korvel::terminal
