// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal pane shows and where, without a toolkit: the text and its
// rows at the pane's width, the first row in sight, the caret and the
// selection, and how the mouse, the keys and the wheel move them. A pane
// binding feeds it pixels and keys, and draws what it says; both the Qt and
// the Win32 pane are such bindings, so they behave alike.
//
// Geometry: every character takes one cell of cellWidth x lineHeight pixels;
// the text starts `margin` pixels from the left edge of the text area.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/terminal_text_store.h"
#include "terminal/terminal_wrap.h"

namespace korvel::terminal {

// Letters, digits and '_', as far as a toolkit-free test can tell (ASCII,
// Latin-1 and Cyrillic letters); a binding may pass its toolkit's own test.
bool IsWordCharacter(char16_t c);

// Where the keyboard moves the caret.
enum class CaretMove {
    NextChar,
    PreviousChar,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    StartOfRow,
    EndOfRow,
    StartOfText,
    EndOfText,
};

class Viewport {
public:
    using WordTest = bool (*)(char16_t);
    static constexpr int kMargin = 2;
    // One notch of a wheel, in the units wheels report.
    static constexpr int kWheelNotch = 120;

    explicit Viewport(WordTest isWordChar = &IsWordCharacter) : isWordChar_(isWordChar) {}

    // --- Text. Both keep the first row in sight within range.
    // scrollToEnd: bring the end into sight; otherwise the top row stays. True
    // when rows in sight changed, that is when the pane must be repainted.
    bool Append(std::u16string_view text, bool scrollToEnd);
    void Clear();
    const TextStore& Store() const { return store_; }
    const WrapLayout& Layout() const { return layout_; }
    std::int64_t Length() const { return store_.Length(); }
    std::u16string TextRange(std::int64_t start, std::int64_t end) const;

    // --- Geometry. A new cell size or text area re-wraps the text, keeping in
    // sight the end if it was in sight, and otherwise the text at the top.
    void SetCell(double cellWidth, int lineHeight);
    void Resize(int width, int height);
    double CellWidth() const { return cellWidth_; }
    int LineHeight() const { return lineHeight_; }
    int VisibleRows() const;
    std::int64_t Top() const { return top_; }
    std::int64_t MaxTop() const;
    // Scrolls to `row` (clamped); true when the top row changed.
    bool ScrollTo(std::int64_t row);
    bool ScrollBy(std::int64_t rows) { return ScrollTo(top_ + rows); }
    // Brings the caret's row at `position` into sight.
    void EnsureVisible(std::int64_t position);

    // --- Positions. The caret position nearest a point of the text area.
    std::int64_t PositionAt(int x, int y) const;
    struct Cell {
        std::int64_t row;  // from the top row in sight; may lie outside it
        int column;
    };
    Cell CellOf(std::int64_t position) const;

    // --- Selection: [SelectionStart, SelectionEnd), between anchor and caret.
    std::int64_t Anchor() const { return anchor_; }
    std::int64_t Caret() const { return caret_; }
    bool HasSelection() const { return anchor_ != caret_; }
    std::int64_t SelectionStart() const { return std::min(anchor_, caret_); }
    std::int64_t SelectionEnd() const { return std::max(anchor_, caret_); }
    std::u16string SelectedText() const { return TextRange(SelectionStart(), SelectionEnd()); }
    // Both clamped to the text.
    void SetSelection(std::int64_t anchor, std::int64_t caret);
    void SelectAll() { SetSelection(0, Length()); }
    // The word at `position` within its line, or the one character there when
    // it is not in a word.
    void SelectWordAt(std::int64_t position);
    // Whether a selection runs on past `row`'s line end: its break is selected too.
    bool BreakSelected(const WrapLayout::Row& row) const;

    // --- Keys: the caret moves, and the selection grows with it when `extend`.
    std::int64_t MoveTarget(CaretMove move) const;
    void MoveCaret(CaretMove move, bool extend);

    // --- Mouse. A press puts the caret (extend: keeps the anchor) and starts
    // a drag; a drag past the top or bottom edge pulls more rows into sight.
    void Press(int x, int y, bool extend);
    void DragTo(int x, int y);
    // True when a drag ended.
    bool Release();
    bool Dragging() const { return dragging_; }

    // --- Wheel: the rows to scroll by (towards the end when positive) for a
    // wheel's `delta` (a notch is kWheelNotch, forward positive) at
    // `rowsPerNotch`. Parts of a notch add up; a turn the other way starts over.
    std::int64_t WheelRows(int delta, int rowsPerNotch);

private:
    void Relayout(bool atEnd);
    std::int64_t NextPosition(std::int64_t pos) const;
    std::int64_t PreviousPosition(std::int64_t pos) const;

    WordTest isWordChar_;
    TextStore store_;
    WrapLayout layout_;
    std::int64_t top_ = 0;
    std::int64_t anchor_ = 0;
    std::int64_t caret_ = 0;
    bool dragging_ = false;
    double cellWidth_ = 8;
    int lineHeight_ = 12;
    int width_ = 0;
    int height_ = 0;
    std::int64_t wheelRest_ = 0;
};

}  // namespace korvel::terminal
