// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the terminal text breaks into lines and wraps into rows. Every UTF-16
// unit takes one cell of the fixed-pitch grid, so a line of n characters takes
// ceil(n / columns) rows and no glyph needs measuring: an append costs what it
// adds, and a new width costs one pass over the lines, not over the text.
//
// Breaks: LF, CR, and the pairs CR LF and LF CR (each pair one break, also when
// its halves arrive in different appends). The break characters stay in the
// text; they only end a line's visible content.
#include <cstdint>
#include <vector>

#include "terminal/terminal_text_store.h"

namespace korvel::terminal {

class WrapLayout {
public:
    struct Row {
        std::int64_t start = 0;  // first character shown in the row
        std::int64_t end = 0;    // one past the last one
        std::int64_t line = 0;
    };

    WrapLayout() { Clear(); }

    // Takes in whatever the store holds beyond what was taken in before.
    void Update(const TextStore& store);
    void Clear();
    // Re-wraps every line for a new width (at least one column).
    void SetColumns(int columns);
    int Columns() const { return columns_; }

    std::int64_t LineCount() const { return static_cast<std::int64_t>(starts_.size()); }
    std::int64_t LineStart(std::int64_t line) const { return starts_[Index(line)]; }
    std::int64_t LineEnd(std::int64_t line) const;  // end of the visible content
    std::int64_t LineOf(std::int64_t pos) const;
    std::int64_t RowCount() const { return firstRows_.back() + RowsOf(LineCount() - 1); }
    Row RowAt(std::int64_t row) const;
    // The row and column where a caret at `pos` stands. A position inside a
    // break counts as the end of its line; a caret after a full row stays at its
    // right edge rather than starting the next row.
    std::int64_t RowOf(std::int64_t pos, int* column) const;
    // The position nearest to a cell; columns past a row's end give its end.
    std::int64_t PositionAt(std::int64_t row, int column) const;

private:
    static size_t Index(std::int64_t i) { return static_cast<size_t>(i); }
    std::int64_t RowsOf(std::int64_t line) const;

    std::vector<std::int64_t> starts_;     // first character of each line
    std::vector<std::int64_t> ends_;       // end of each closed line's content
    std::vector<std::int64_t> firstRows_;  // first row of each line
    std::int64_t length_ = 0;              // characters taken in so far
    char16_t openBreak_ = 0;               // the last character, if a break that a partner may join
    int columns_ = 80;
};

}  // namespace korvel::terminal
