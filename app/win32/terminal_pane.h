// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal pane as a window class of our own: the terminal's text store
// wrapped at the pane's width in a fixed-pitch font, with a vertical scroll bar.
// An append costs what it adds and a paint costs the rows in sight, however much
// text the pane holds. The mouse selects, Ctrl+C copies, Ctrl+A selects all.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/terminal_text_store.h"
#include "terminal/terminal_wrap.h"

namespace korvel::app::win32 {

class TerminalPane {
public:
    // A child of `parent` at `place`, with the control id `id`.
    TerminalPane(HWND parent, RECT place, int id);
    ~TerminalPane();
    TerminalPane(const TerminalPane&) = delete;
    TerminalPane& operator=(const TerminalPane&) = delete;

    HWND Handle() const { return hwnd_; }

    // scrollToEnd: bring the end into sight; otherwise the rows in sight stay.
    void Append(std::u16string_view text, bool scrollToEnd);
    void Clear();
    const korvel::terminal::TextStore& Store() const { return store_; }

    void SetSelection(std::int64_t anchor, std::int64_t position);
    std::u16string SelectedText() const;
    void Copy() const;

    // The layout as it stands, for the window and for tests.
    int Columns() const { return layout_.Columns(); }
    std::int64_t RowCount() const { return layout_.RowCount(); }
    std::int64_t FirstVisibleRow() const { return top_; }
    int VisibleRows() const;
    // Rows drawn by the last paint.
    int RowsPainted() const { return rowsPainted_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Relayout();
    void UpdateScrollBar();
    // The scroll bar and a repaint after appends: once, after the handler
    // that appended, however many appends it made.
    void ScheduleUpdate();
    void ScrollTo(std::int64_t row);
    void Paint(HDC dc, const RECT& client);
    void DrawRow(HDC dc, const korvel::terminal::WrapLayout::Row& row, int y);
    std::int64_t PositionAt(int x, int y) const;

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    // The back buffer a paint draws into, kept while the size stays.
    HDC bufferDc_ = nullptr;
    HBITMAP buffer_ = nullptr;
    HGDIOBJ bufferOld_ = nullptr;
    SIZE bufferSize_{};
    korvel::terminal::TextStore store_;
    korvel::terminal::WrapLayout layout_;
    std::int64_t top_ = 0;
    std::int64_t anchor_ = 0;
    std::int64_t cursor_ = 0;
    bool dragging_ = false;
    int cellWidth_ = 7;
    int lineHeight_ = 13;
    int rowsPainted_ = 0;
    int clientHeight_ = 0;
    bool updatePending_ = false;
    bool needsPaint_ = false;
    std::u16string rowBuffer_;
};

}  // namespace korvel::app::win32
