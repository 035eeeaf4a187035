// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal pane as a window class of our own: the terminal's text wrapped
// at the pane's width in a fixed-pitch font, with a vertical scroll bar. The
// shared viewport decides what is in sight and selected, as in the Qt pane;
// this class feeds it the window's messages and draws what it says. An append
// costs what it adds and a paint costs the rows in sight, however much text
// the pane holds. The mouse and Shift with the caret keys select, a double
// click takes a word, Ctrl+C copies, Ctrl+A selects all, and the context menu
// copies, selects all and clears.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/terminal_viewport.h"

namespace korvel::app::win32 {

class TerminalPane {
public:
    // The context menu's commands, as TrackPopupMenu returns them.
    enum MenuCommand : UINT { kMenuCopy = 1, kMenuSelectAll, kMenuClear };

    // A child of `parent` at `place`, with the control id `id`.
    TerminalPane(HWND parent, RECT place, int id);
    ~TerminalPane();
    TerminalPane(const TerminalPane&) = delete;
    TerminalPane& operator=(const TerminalPane&) = delete;

    HWND Handle() const { return hwnd_; }
    // What the context menu's "Очистить" runs: the window's own clear command.
    void SetClearCommand(std::function<void()> clear) { clear_ = std::move(clear); }

    // scrollToEnd: bring the end into sight; otherwise the rows in sight stay.
    void Append(std::u16string_view text, bool scrollToEnd);
    void Clear();
    const korvel::terminal::TextStore& Store() const { return view_.Store(); }

    void SetSelection(std::int64_t anchor, std::int64_t position);
    void SelectAll();
    std::u16string SelectedText() const { return view_.SelectedText(); }
    std::int64_t Caret() const { return view_.Caret(); }
    void Copy() const;

    // The layout as it stands, for the window and for tests.
    int Columns() const { return view_.Layout().Columns(); }
    std::int64_t RowCount() const { return view_.Layout().RowCount(); }
    std::int64_t FirstVisibleRow() const { return view_.Top(); }
    int VisibleRows() const { return view_.VisibleRows(); }
    // The client point inside the cell of text position `position`.
    POINT PointAt(std::int64_t position) const;
    // Rows drawn by the last paint.
    int RowsPainted() const { return rowsPainted_; }

private:
    template <typename T>
    friend LRESULT CALLBACK ObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Relayout();
    void UpdateScrollBar();
    // The scroll bar and a repaint after appends: once, after the handler
    // that appended, however many appends it made.
    void ScheduleUpdate();
    void ScrollTo(std::int64_t row);
    // After the selection or the top row changed: the scroll bar and a repaint.
    void Changed();
    void OnKey(WPARAM key);
    void OnWheel(int delta);
    void ShowContextMenu(LPARAM screenPoint);
    void Paint(HDC dc, const RECT& client);
    void DrawRow(HDC dc, const korvel::terminal::WrapLayout::Row& row, int y);

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    // The back buffer a paint draws into, kept while the size stays.
    HDC bufferDc_ = nullptr;
    HBITMAP buffer_ = nullptr;
    HGDIOBJ bufferOld_ = nullptr;
    SIZE bufferSize_{};
    korvel::terminal::Viewport view_;
    std::function<void()> clear_;
    int rowsPainted_ = 0;
    bool updatePending_ = false;
    bool needsPaint_ = false;
    std::u16string rowBuffer_;
};

}  // namespace korvel::app::win32
