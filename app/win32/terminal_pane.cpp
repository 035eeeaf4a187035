// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/terminal_pane.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "terminal/terminal_row_runs.h"

namespace korvel::app::win32 {
namespace {

constexpr wchar_t kClassName[] = L"KorvelTerminalPane";
constexpr int kMargin = 2;
constexpr int kWheelRows = 3;
// Posted to the pane itself: the scroll bar and repaint that appends left for later.
constexpr UINT kUpdateMessage = WM_APP + 1;

int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

void RegisterOnce() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

TerminalPane::TerminalPane(HWND parent, RECT place, int id) {
    RegisterOnce();
    // Courier New 8 pt at 96 dpi; the face mapper falls back to another fixed-pitch face.
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    hwnd_ = CreateWindowExW(0, kClassName, L"",
                            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS, place.left,
                            place.top, place.right - place.left, place.bottom - place.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TerminalPane::Procedure));
    HDC dc = GetDC(hwnd_);
    const HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE m{};
    GetTextExtentPoint32W(dc, L"M", 1, &m);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    cellWidth_ = std::max<int>(1, m.cx);
    lineHeight_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
    // Always shown, so the width to wrap at never changes as rows come and go.
    ShowScrollBar(hwnd_, SB_VERT, TRUE);
    Relayout();
}

TerminalPane::~TerminalPane() {
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (bufferDc_ != nullptr) {
        SelectObject(bufferDc_, bufferOld_);
        DeleteObject(buffer_);
        DeleteDC(bufferDc_);
    }
    DeleteObject(font_);
}

int TerminalPane::VisibleRows() const { return std::max<int>(1, clientHeight_ / lineHeight_); }

void TerminalPane::Append(std::u16string_view text, bool scrollToEnd) {
    if (text.empty()) return;
    // Only the last row can change; everything after it is new.
    const std::int64_t firstChanged = layout_.RowCount() - 1;
    store_.Append(text);
    layout_.Update(store_);
    const std::int64_t oldTop = top_;
    if (scrollToEnd) top_ = std::max<std::int64_t>(0, layout_.RowCount() - VisibleRows());
    // A stream appends many times per tick; each system call here would cost
    // more than the append itself.
    if (top_ != oldTop || firstChanged <= top_ + VisibleRows()) needsPaint_ = true;
    ScheduleUpdate();
}

void TerminalPane::ScheduleUpdate() {
    if (updatePending_) return;
    updatePending_ = PostMessageW(hwnd_, kUpdateMessage, 0, 0) != FALSE;
    if (!updatePending_) UpdateScrollBar();
}

void TerminalPane::Clear() {
    store_.Clear();
    layout_.Clear();
    top_ = anchor_ = cursor_ = 0;
    UpdateScrollBar();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void TerminalPane::SetSelection(std::int64_t anchor, std::int64_t position) {
    anchor_ = std::clamp<std::int64_t>(anchor, 0, store_.Length());
    cursor_ = std::clamp<std::int64_t>(position, 0, store_.Length());
    InvalidateRect(hwnd_, nullptr, FALSE);
}

std::u16string TerminalPane::SelectedText() const {
    std::u16string text;
    const std::int64_t start = std::min(anchor_, cursor_);
    store_.CopyRange(start, std::max(anchor_, cursor_) - start, text);
    return text;
}

void TerminalPane::Copy() const {
    const std::u16string text = SelectedText();
    if (text.empty() || !OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        auto* target = static_cast<char16_t*>(GlobalLock(memory));
        std::copy(text.begin(), text.end(), target);
        target[text.size()] = u'\0';
        GlobalUnlock(memory);
        // The clipboard owns the memory once it has taken it.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

void TerminalPane::Relayout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    clientHeight_ = client.bottom - client.top;
    const int columns = std::max<int>(1, (client.right - client.left - 2 * kMargin) / cellWidth_);
    if (columns != layout_.Columns()) {
        const std::int64_t topPosition = layout_.RowAt(top_).start;
        layout_.SetColumns(columns);
        top_ = layout_.RowOf(topPosition, nullptr);
    }
    UpdateScrollBar();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void TerminalPane::UpdateScrollBar() {
    const std::int64_t maxTop = std::max<std::int64_t>(0, layout_.RowCount() - VisibleRows());
    top_ = std::clamp<std::int64_t>(top_, 0, maxTop);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = ClampToInt(layout_.RowCount() - 1);
    info.nPage = static_cast<UINT>(VisibleRows());
    info.nPos = ClampToInt(top_);
    SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
}

void TerminalPane::ScrollTo(std::int64_t row) {
    const std::int64_t old = top_;
    top_ = row;
    UpdateScrollBar();
    if (top_ != old) InvalidateRect(hwnd_, nullptr, FALSE);
}

std::int64_t TerminalPane::PositionAt(int x, int y) const {
    const std::int64_t row = top_ + (y < 0 ? -1 : y / lineHeight_);
    if (row >= layout_.RowCount()) return store_.Length();
    if (row < 0) return 0;
    const int column = std::max(0, (x - kMargin + cellWidth_ / 2) / cellWidth_);
    return layout_.PositionAt(row, column);
}

void TerminalPane::Paint(HDC dc, const RECT& client) {
    const bool enabled = IsWindowEnabled(hwnd_);
    FillRect(dc, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    const std::int64_t rows = layout_.RowCount();
    const int shown = (client.bottom - client.top) / lineHeight_ + 1;
    rowsPainted_ = 0;
    for (int i = 0; i < shown && top_ + i < rows; ++i) {
        DrawRow(dc, layout_.RowAt(top_ + i), i * lineHeight_);
        ++rowsPainted_;
    }
    SelectObject(dc, oldFont);
}

// One row in runs: plain text, selected text, and control characters, which
// get a hollow box instead of a glyph. Every character takes one cell.
void TerminalPane::DrawRow(HDC dc, const korvel::terminal::WrapLayout::Row& row, int y) {
    const bool enabled = IsWindowEnabled(hwnd_);
    const COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const COLORREF back = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    const std::int64_t selStart = std::min(anchor_, cursor_);
    const std::int64_t selEnd = std::max(anchor_, cursor_);
    store_.CopyRange(row.start, row.end - row.start, rowBuffer_);
    const auto n = static_cast<std::int64_t>(rowBuffer_.size());
    static thread_local std::vector<INT> advances;
    advances.assign(static_cast<size_t>(n) + 1, cellWidth_);
    korvel::terminal::ForEachRowRun(rowBuffer_, row.start, selStart, selEnd, [&](const korvel::terminal::RowRun& run) {
        const RECT cells{kMargin + static_cast<LONG>(run.begin) * cellWidth_, y,
                         kMargin + static_cast<LONG>(run.end) * cellWidth_, y + lineHeight_};
        SetTextColor(dc, run.selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        SetBkColor(dc, run.selected ? GetSysColor(COLOR_HIGHLIGHT) : back);
        if (run.control) {
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cells, nullptr, 0, nullptr);
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
            const HGDIOBJ oldPen = SelectObject(dc, pen);
            const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            for (std::int64_t k = run.begin; k < run.end; ++k) {
                const int left = kMargin + static_cast<int>(k) * cellWidth_;
                Rectangle(dc, left + 1, y + 2, left + cellWidth_ - 1, y + lineHeight_ - 2);
            }
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        } else {
            ExtTextOutW(dc, cells.left, y, ETO_OPAQUE | ETO_CLIPPED, &cells,
                        reinterpret_cast<const wchar_t*>(rowBuffer_.data() + run.begin),
                        static_cast<UINT>(run.end - run.begin), advances.data());
        }
    });
    // A selection that runs on past the line's end takes its break along: one cell marks it.
    if (row.end == layout_.LineEnd(row.line) && selStart <= row.end && selEnd > row.end) {
        const RECT cell{kMargin + static_cast<LONG>(n) * cellWidth_, y, kMargin + static_cast<LONG>(n + 1) * cellWidth_,
                        y + lineHeight_};
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
    }
}

LRESULT CALLBACK TerminalPane::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* pane = reinterpret_cast<TerminalPane*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (pane == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return pane->Handle(message, wParam, lParam);
}

LRESULT TerminalPane::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;  // the paint fills every pixel
        case kUpdateMessage:
            updatePending_ = false;
            UpdateScrollBar();
            if (needsPaint_) InvalidateRect(hwnd_, nullptr, FALSE);
            needsPaint_ = false;
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            RECT client{};
            GetClientRect(hwnd_, &client);
            // Into a bitmap first: no flicker while text streams in.
            if (bufferDc_ == nullptr || bufferSize_.cx != client.right || bufferSize_.cy != client.bottom) {
                if (bufferDc_ != nullptr) {
                    SelectObject(bufferDc_, bufferOld_);
                    DeleteObject(buffer_);
                    DeleteDC(bufferDc_);
                }
                bufferDc_ = CreateCompatibleDC(dc);
                buffer_ = CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
                bufferOld_ = SelectObject(bufferDc_, buffer_);
                bufferSize_ = SIZE{client.right, client.bottom};
            }
            Paint(bufferDc_, client);
            BitBlt(dc, 0, 0, client.right, client.bottom, bufferDc_, 0, 0, SRCCOPY);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_SIZE: Relayout(); return 0;
        case WM_ENABLE: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
        case WM_VSCROLL: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd_, SB_VERT, &info);
            const int page = VisibleRows();
            switch (LOWORD(wParam)) {
                case SB_LINEUP: ScrollTo(top_ - 1); break;
                case SB_LINEDOWN: ScrollTo(top_ + 1); break;
                case SB_PAGEUP: ScrollTo(top_ - page); break;
                case SB_PAGEDOWN: ScrollTo(top_ + page); break;
                case SB_TOP: ScrollTo(0); break;
                case SB_BOTTOM: ScrollTo(layout_.RowCount()); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: ScrollTo(info.nTrackPos); break;
                default: break;
            }
            return 0;
        }
        case WM_MOUSEWHEEL: ScrollTo(top_ - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * kWheelRows); return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd_);
            const std::int64_t pos = PositionAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            SetSelection((wParam & MK_SHIFT) ? anchor_ : pos, pos);
            dragging_ = true;
            SetCapture(hwnd_);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) {
                const int y = GET_Y_LPARAM(lParam);
                RECT client{};
                GetClientRect(hwnd_, &client);
                // Dragging past the top or bottom edge pulls more rows into sight.
                if (y < 0) ScrollTo(top_ - 1);
                if (y >= client.bottom) ScrollTo(top_ + 1);
                SetSelection(anchor_, PositionAt(GET_X_LPARAM(lParam), y));
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (dragging_) {
                dragging_ = false;
                if (GetCapture() == hwnd_) ReleaseCapture();
            }
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN: {
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (ctrl && wParam == 'C') Copy();
            if (ctrl && wParam == 'A') SetSelection(0, store_.Length());
            if (wParam == VK_PRIOR) ScrollTo(top_ - VisibleRows());
            if (wParam == VK_NEXT) ScrollTo(top_ + VisibleRows());
            if (wParam == VK_UP) ScrollTo(top_ - 1);
            if (wParam == VK_DOWN) ScrollTo(top_ + 1);
            if (ctrl && wParam == VK_HOME) ScrollTo(0);
            if (ctrl && wParam == VK_END) ScrollTo(layout_.RowCount());
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace korvel::app::win32
