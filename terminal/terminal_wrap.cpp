// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_wrap.h"

#include <algorithm>

namespace korvel::terminal {

void WrapLayout::Clear() {
    starts_.assign(1, 0);
    ends_.clear();
    firstRows_.assign(1, 0);
    length_ = 0;
    openBreak_ = 0;
}

void WrapLayout::Update(const TextStore& store) {
    const std::int64_t end = store.Length();
    for (std::int64_t p = length_; p < end; ++p) {
        const char16_t c = store.At(p);
        if (c != u'\r' && c != u'\n') {
            openBreak_ = 0;
            continue;
        }
        if (openBreak_ != 0 && openBreak_ != c) {
            // Second half of CR LF or LF CR: the empty line the first half opened moves past it.
            starts_.back() = p + 1;
            openBreak_ = 0;
            continue;
        }
        ends_.push_back(p);
        const std::int64_t closed = LineCount() - 1;
        firstRows_.push_back(firstRows_.back() + RowsOf(closed));
        starts_.push_back(p + 1);
        openBreak_ = c;
    }
    length_ = end;
}

void WrapLayout::SetColumns(int columns) {
    columns = std::max(columns, 1);
    if (columns == columns_) return;
    columns_ = columns;
    for (std::int64_t line = 1; line < LineCount(); ++line)
        firstRows_[Index(line)] = firstRows_[Index(line - 1)] + RowsOf(line - 1);
}

std::int64_t WrapLayout::LineEnd(std::int64_t line) const {
    return Index(line) < ends_.size() ? ends_[Index(line)] : length_;
}

std::int64_t WrapLayout::RowsOf(std::int64_t line) const {
    const std::int64_t n = LineEnd(line) - LineStart(line);
    return n == 0 ? 1 : (n + columns_ - 1) / columns_;
}

std::int64_t WrapLayout::LineOf(std::int64_t pos) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return std::max<std::int64_t>(it - starts_.begin() - 1, 0);
}

WrapLayout::Row WrapLayout::RowAt(std::int64_t row) const {
    row = std::clamp<std::int64_t>(row, 0, RowCount() - 1);
    const auto it = std::upper_bound(firstRows_.begin(), firstRows_.end(), row);
    Row r;
    r.line = (it - firstRows_.begin()) - 1;
    r.start = LineStart(r.line) + (row - firstRows_[Index(r.line)]) * columns_;
    r.end = std::min(r.start + columns_, LineEnd(r.line));
    return r;
}

std::int64_t WrapLayout::RowOf(std::int64_t pos, int* column) const {
    const std::int64_t line = LineOf(pos);
    const std::int64_t start = LineStart(line);
    const std::int64_t offset = std::clamp<std::int64_t>(pos, start, LineEnd(line)) - start;
    std::int64_t k = offset / columns_;
    if (k > 0 && offset % columns_ == 0 && offset == LineEnd(line) - start) --k;
    if (column) *column = static_cast<int>(offset - k * columns_);
    return firstRows_[Index(line)] + k;
}

std::int64_t WrapLayout::PositionAt(std::int64_t row, int column) const {
    const Row r = RowAt(row);
    return r.start + std::clamp<std::int64_t>(column, 0, r.end - r.start);
}

}  // namespace korvel::terminal
