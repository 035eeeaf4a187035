// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/terminal_pane.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>
#include <vector>

#include "app/win32/window_binding.h"
#include "terminal/terminal_row_runs.h"

namespace korvel::app::win32 {
namespace {

using korvel::terminal::CaretMove;
using korvel::terminal::Viewport;

constexpr wchar_t kClassName[] = L"KorvelTerminalPane";
constexpr int kMargin = Viewport::kMargin;
// Posted to the pane itself: the scroll bar and repaint that appends left for later.
constexpr UINT kUpdateMessage = WM_APP + 1;

int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

// Letters and digits as the system classifies them, and '_'.
bool IsWordChar(char16_t c) { return c == u'_' || IsCharAlphaNumericW(static_cast<wchar_t>(c)); }

bool KeyDown(int key) { return GetKeyState(key) < 0; }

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

TerminalPane::TerminalPane(HWND parent, RECT place, int id) : view_(&IsWordChar) {
    RegisterOnce();
    // Courier New 8 pt at 96 dpi; the face mapper falls back to another fixed-pitch face.
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    hwnd_ = CreateWindowExW(0, kClassName, L"",
                            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS, place.left,
                            place.top, place.right - place.left, place.bottom - place.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    BindWindow(hwnd_, this);
    HDC dc = GetDC(hwnd_);
    const HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE m{};
    GetTextExtentPoint32W(dc, L"M", 1, &m);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    view_.SetCell(std::max<int>(1, m.cx), metrics.tmHeight + metrics.tmExternalLeading);
    // Always shown, so the width to wrap at never changes as rows come and go.
    ShowScrollBar(hwnd_, SB_VERT, TRUE);
    Relayout();
}

TerminalPane::~TerminalPane() {
    if (IsWindow(hwnd_)) {
        UnbindWindow(hwnd_);
        DestroyWindow(hwnd_);
    }
    if (bufferDc_ != nullptr) {
        SelectObject(bufferDc_, bufferOld_);
        DeleteObject(buffer_);
        DeleteDC(bufferDc_);
    }
    DeleteObject(font_);
}

void TerminalPane::Append(std::u16string_view text, bool scrollToEnd) {
    if (text.empty()) return;
    // A stream appends many times per tick; each system call here would cost
    // more than the append itself.
    if (view_.Append(text, scrollToEnd)) needsPaint_ = true;
    ScheduleUpdate();
}

void TerminalPane::ScheduleUpdate() {
    if (updatePending_) return;
    updatePending_ = PostMessageW(hwnd_, kUpdateMessage, 0, 0) != FALSE;
    if (!updatePending_) UpdateScrollBar();
}

void TerminalPane::Clear() {
    view_.Clear();
    Changed();
}

void TerminalPane::SetSelection(std::int64_t anchor, std::int64_t position) {
    view_.SetSelection(anchor, position);
    Changed();
}

void TerminalPane::SelectAll() { SetSelection(0, view_.Length()); }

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

POINT TerminalPane::PointAt(std::int64_t position) const {
    const Viewport::Cell cell = view_.CellOf(position);
    const int cellWidth = static_cast<int>(view_.CellWidth());
    return POINT{kMargin + cell.column * cellWidth + cellWidth / 4,
                 static_cast<LONG>(cell.row) * view_.LineHeight() + view_.LineHeight() / 2};
}

void TerminalPane::Relayout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    view_.Resize(client.right - client.left, client.bottom - client.top);
    Changed();
}

void TerminalPane::Changed() {
    UpdateScrollBar();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void TerminalPane::UpdateScrollBar() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = ClampToInt(view_.Layout().RowCount() - 1);
    info.nPage = static_cast<UINT>(view_.VisibleRows());
    info.nPos = ClampToInt(view_.Top());
    SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
}

void TerminalPane::ScrollTo(std::int64_t row) {
    if (view_.ScrollTo(row)) Changed();
}

// The caret keys as the Qt pane and Windows' edit controls take them: Shift
// extends the selection, Ctrl with Home and End goes to the text's ends.
void TerminalPane::OnKey(WPARAM key) {
    const bool ctrl = KeyDown(VK_CONTROL);
    if (ctrl && key == 'C') return Copy();
    if (ctrl && key == 'A') return SelectAll();
    struct Move {
        WPARAM key;
        CaretMove plain, withCtrl;
    };
    static constexpr Move kMoves[] = {
        {VK_RIGHT, CaretMove::NextChar, CaretMove::NextChar},
        {VK_LEFT, CaretMove::PreviousChar, CaretMove::PreviousChar},
        {VK_DOWN, CaretMove::NextLine, CaretMove::NextLine},
        {VK_UP, CaretMove::PreviousLine, CaretMove::PreviousLine},
        {VK_NEXT, CaretMove::NextPage, CaretMove::NextPage},
        {VK_PRIOR, CaretMove::PreviousPage, CaretMove::PreviousPage},
        {VK_HOME, CaretMove::StartOfRow, CaretMove::StartOfText},
        {VK_END, CaretMove::EndOfRow, CaretMove::EndOfText},
    };
    for (const Move& m : kMoves) {
        if (m.key != key) continue;
        view_.MoveCaret(ctrl ? m.withCtrl : m.plain, KeyDown(VK_SHIFT));
        Changed();
        return;
    }
}

// Parts of a notch add up (precise wheels and touchpads send them), at the
// rows per notch the user chose for the system.
void TerminalPane::OnWheel(int delta) {
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int perNotch =
        lines == WHEEL_PAGESCROLL ? view_.VisibleRows() : static_cast<int>(std::min<UINT>(lines, 1000));
    ScrollTo(view_.Top() + view_.WheelRows(delta, perNotch));
}

// The Qt pane's menu with the clear command beside it, each with its key.
void TerminalPane::ShowContextMenu(LPARAM screenPoint) {
    POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the caret
        at = PointAt(view_.Caret());
        ClientToScreen(hwnd_, &at);
    }
    const std::unique_ptr<std::remove_pointer_t<HMENU>, decltype(&DestroyMenu)> menu(CreatePopupMenu(), &DestroyMenu);
    if (!menu) return;
    const auto add = [&](UINT command, const wchar_t* text, bool enabled) {
        AppendMenuW(menu.get(), MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), command, text);
    };
    add(kMenuCopy, L"&Копировать\tCtrl+C", view_.HasSelection());
    add(kMenuSelectAll, L"&Выделить всё\tCtrl+A", view_.Length() > 0);
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    add(kMenuClear, L"&Очистить\tCtrl+Q", static_cast<bool>(clear_));
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
    if (chosen == kMenuCopy) Copy();
    if (chosen == kMenuSelectAll) SelectAll();
    if (chosen == kMenuClear && clear_) clear_();
}

void TerminalPane::Paint(HDC dc, const RECT& client) {
    const bool enabled = IsWindowEnabled(hwnd_);
    FillRect(dc, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    const std::int64_t top = view_.Top();
    const std::int64_t rows = view_.Layout().RowCount();
    const int lineHeight = view_.LineHeight();
    const int shown = (client.bottom - client.top) / lineHeight + 1;
    rowsPainted_ = 0;
    for (int i = 0; i < shown && top + i < rows; ++i) {
        DrawRow(dc, view_.Layout().RowAt(top + i), i * lineHeight);
        ++rowsPainted_;
    }
    SelectObject(dc, oldFont);
    // The caret, where the keys move it, while the pane has the focus.
    if (enabled && GetFocus() == hwnd_) {
        const Viewport::Cell cell = view_.CellOf(view_.Caret());
        const int left = kMargin + cell.column * static_cast<int>(view_.CellWidth());
        const RECT caret{left, static_cast<LONG>(cell.row) * lineHeight, left + 1,
                         static_cast<LONG>(cell.row + 1) * lineHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
}

// One row in runs: plain text, selected text, and control characters, which
// get a hollow box instead of a glyph. Every character takes one cell.
void TerminalPane::DrawRow(HDC dc, const korvel::terminal::WrapLayout::Row& row, int y) {
    const bool enabled = IsWindowEnabled(hwnd_);
    const COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const COLORREF back = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    const int cellWidth = static_cast<int>(view_.CellWidth());
    const int lineHeight = view_.LineHeight();
    view_.Store().CopyRange(row.start, row.end - row.start, rowBuffer_);
    const auto n = static_cast<std::int64_t>(rowBuffer_.size());
    static thread_local std::vector<INT> advances;
    advances.assign(static_cast<size_t>(n) + 1, cellWidth);
    const auto draw = [&](const korvel::terminal::RowRun& run) {
        const RECT cells{kMargin + static_cast<LONG>(run.begin) * cellWidth, y,
                         kMargin + static_cast<LONG>(run.end) * cellWidth, y + lineHeight};
        SetTextColor(dc, run.selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        SetBkColor(dc, run.selected ? GetSysColor(COLOR_HIGHLIGHT) : back);
        if (run.control) {
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cells, nullptr, 0, nullptr);
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
            const HGDIOBJ oldPen = SelectObject(dc, pen);
            const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            for (std::int64_t k = run.begin; k < run.end; ++k) {
                const int left = kMargin + static_cast<int>(k) * cellWidth;
                Rectangle(dc, left + 1, y + 2, left + cellWidth - 1, y + lineHeight - 2);
            }
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        } else {
            ExtTextOutW(dc, cells.left, y, ETO_OPAQUE | ETO_CLIPPED, &cells,
                        reinterpret_cast<const wchar_t*>(rowBuffer_.data() + run.begin),
                        static_cast<UINT>(run.end - run.begin), advances.data());
        }
    };
    korvel::terminal::ForEachRowRun(rowBuffer_, row.start, view_.SelectionStart(), view_.SelectionEnd(), draw);
    // A selection that runs on past the line's end takes its break along: one cell marks it.
    if (view_.BreakSelected(row)) {
        const RECT cell{kMargin + static_cast<LONG>(n) * cellWidth, y, kMargin + static_cast<LONG>(n + 1) * cellWidth,
                        y + lineHeight};
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
    }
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
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
        case WM_VSCROLL: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd_, SB_VERT, &info);
            const std::int64_t top = view_.Top();
            const int page = view_.VisibleRows();
            switch (LOWORD(wParam)) {
                case SB_LINEUP: ScrollTo(top - 1); break;
                case SB_LINEDOWN: ScrollTo(top + 1); break;
                case SB_PAGEUP: ScrollTo(top - page); break;
                case SB_PAGEDOWN: ScrollTo(top + page); break;
                case SB_TOP: ScrollTo(0); break;
                case SB_BOTTOM: ScrollTo(view_.Layout().RowCount()); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: ScrollTo(info.nTrackPos); break;
                default: break;
            }
            return 0;
        }
        case WM_MOUSEWHEEL: OnWheel(GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd_);
            view_.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
            SetCapture(hwnd_);
            Changed();
            return 0;
        case WM_LBUTTONDBLCLK:
            view_.SelectWordAt(view_.PositionAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            Changed();
            return 0;
        case WM_MOUSEMOVE:
            if (view_.Dragging()) {
                view_.DragTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                Changed();
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (view_.Release() && GetCapture() == hwnd_) ReleaseCapture();
            return 0;
        case WM_CONTEXTMENU: ShowContextMenu(lParam); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN: OnKey(wParam); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace korvel::app::win32
