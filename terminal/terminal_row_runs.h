// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the terminal pane, split for drawing into runs of cells that are
// drawn alike: selected or not, control characters (a hollow box each) or
// not. The Qt pane and the Win32 pane draw their rows from the same runs.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel::terminal {

inline bool IsControlCharacter(char16_t c) { return c < 0x20 || c == 0x7F; }

struct RowRun {
    std::int64_t begin;  // cells from the row's start, end excluded
    std::int64_t end;
    bool selected;
    bool control;
};

// Calls draw(RowRun) for each run of `row`, which starts at text position
// `rowStart`, from left to right; the selection is [selStart, selEnd).
template <typename Draw>
void ForEachRowRun(std::u16string_view row, std::int64_t rowStart, std::int64_t selStart, std::int64_t selEnd,
                   Draw&& draw) {
    const auto n = static_cast<std::int64_t>(row.size());
    const auto selectedAt = [&](std::int64_t i) { return rowStart + i >= selStart && rowStart + i < selEnd; };
    const auto controlAt = [&](std::int64_t i) { return IsControlCharacter(row[static_cast<std::size_t>(i)]); };
    for (std::int64_t i = 0; i < n;) {
        const RowRun run{i, i + 1, selectedAt(i), controlAt(i)};
        std::int64_t j = run.end;
        while (j < n && selectedAt(j) == run.selected && controlAt(j) == run.control) ++j;
        draw(RowRun{i, j, run.selected, run.control});
        i = j;
    }
}

}  // namespace korvel::terminal
