// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/debug_panel.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "app/win32/tool_window.h"
#include "app/win32/win32_text.h"

namespace korvel::app::win32 {
namespace {

constexpr wchar_t kClassName[] = L"KorvelDebugPanel";
constexpr UINT_PTR kTickTimer = 1;

// Control ids, clear of the dialog manager's IDOK and IDCANCEL, which Enter
// and Esc would send.
constexpr int kButtonBase = 0x100;  // + DebugCommand
constexpr int kSourceId = 0x200;
constexpr int kRegistersId = 0x201;
constexpr int kMemoryChoiceId = 0x202;
constexpr int kMemoryAddressId = 0x203;
constexpr int kMemoryId = 0x204;

constexpr int kMargin = 8, kGap = 8, kButtonHeight = 24, kLabelHeight = 16, kEditHeight = 20;
constexpr int kSourceRows = 22, kMemoryRows = 16;
// Characters in sight: a source line with its mark and number, a register row.
constexpr int kSourceColumns = 84, kRegisterColumns = 22;
// A row of memory as the model writes it, the widest it gets.
constexpr wchar_t kWidestMemoryRow[] = L"0000  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................";
constexpr wchar_t kBreakpointMark[] = L"\u25CF ";

struct Button {
    DebugCommand command;
    const wchar_t* caption;
};
// In the order of the row, the order DebugCommand lists them.
constexpr Button kButtons[DebugPanel::kCommands] = {
    {DebugCommand::Run, L"Пуск (F5)"},
    {DebugCommand::Pause, L"Пауза"},
    {DebugCommand::StepInto, L"Шаг (F11)"},
    {DebugCommand::StepOver, L"Шаг с обходом (F10)"},
    {DebugCommand::StepOut, L"Выход из функции (Shift+F11)"},
    {DebugCommand::Restart, L"Сначала"},
};

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SetText(HWND control, const std::wstring& text) {
    if (TextOf(control) != text) SetWindowTextW(control, text.c_str());
}

void Fill(HWND list, const std::vector<std::wstring>& rows) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& row : rows) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// A source line as the list shows it: the breakpoint's mark, the number, the text.
std::wstring SourceRow(const std::string& line, int index, bool breakpoint) {
    wchar_t number[16];
    std::swprintf(number, 16, L"%4d  ", index + 1);
    return (breakpoint ? kBreakpointMark : L"  ") + std::wstring(number) + Wide(line);
}

}  // namespace

DebugPanel::DebugPanel(DebugPanelModel& model, HWND owner, std::function<void()> gone, std::function<void()> closed)
    : model_(&model), gone_(std::move(gone)), closed_(std::move(closed)) {
    RegisterToolWindowClass(kClassName);
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
    mono_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    hwnd_ = CreateWindowExW(0, kClassName, L"Отладка", kToolWindowStyle, 0, 0, 600, 600, owner, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    BindWindow(hwnd_, this);
    PlaceBeside(hwnd_, owner, Build());
    lastTick_ = std::chrono::steady_clock::now();
    SetTimer(hwnd_, kTickTimer, kTickMs, nullptr);
    Sync();
    focused_ = source_;
}

DebugPanel::~DebugPanel() {
    KillTimer(hwnd_, kTickTimer);
    RemoveWindowSubclass(source_, &DebugPanel::SourceProcedure, 1);
    UnbindWindow(hwnd_);
    DestroyWindow(hwnd_);
    DeleteObject(mono_);
    DeleteObject(font_);
}

void DebugPanel::Show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
}

SIZE DebugPanel::Build() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto make = [&](const wchar_t* windowClass, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                          int id = 0, HFONT font = nullptr, DWORD exStyle = 0) {
        HWND control = CreateWindowExW(exStyle, windowClass, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, hwnd_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font : font_), FALSE);
        return control;
    };
    const int column = TextWidth(hwnd_, mono_, L"0");
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL), edges = 2 * GetSystemMetrics(SM_CXEDGE) + 4;

    // The command buttons in a row, each as wide as its caption needs.
    int x = kMargin;
    for (const Button& b : kButtons) {
        const int width = TextWidth(hwnd_, font_, b.caption) + 20;
        buttons_[static_cast<size_t>(b.command)] =
            make(L"BUTTON", b.caption, BS_PUSHBUTTON | WS_TABSTOP, x, kMargin, width, kButtonHeight,
                 kButtonBase + static_cast<int>(b.command));
        x += width + 4;
    }
    const int registersWidth = kRegisterColumns * column + edges;
    const int memoryWidth = TextWidth(hwnd_, mono_, kWidestMemoryRow) + scrollBar + edges;
    const int width =
        std::max({x - 4 - kMargin, memoryWidth, kSourceColumns * column + scrollBar + edges + kGap + registersWidth});
    const int sourceWidth = width - kGap - registersWidth;

    int y = kMargin + kButtonHeight + 6;
    status_ = make(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS, kMargin, y, width, kLabelHeight,
                   kStatusId);
    y += kLabelHeight + 6;
    sourceTitle_ = make(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, kMargin, y, sourceWidth, kLabelHeight);
    make(L"STATIC", L"Регистры", SS_LEFTNOWORDWRAP, kMargin + sourceWidth + kGap, y, registersWidth, kLabelHeight);
    y += kLabelHeight + 2;
    source_ = make(L"LISTBOX", L"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | LBS_HASSTRINGS,
                   kMargin, y, sourceWidth, 100, kSourceId, mono_, WS_EX_CLIENTEDGE);
    SetWindowSubclass(source_, &DebugPanel::SourceProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    const int row = static_cast<int>(SendMessageW(source_, LB_GETITEMHEIGHT, 0, 0));
    const int sourceHeight = kSourceRows * row + edges;
    SetWindowPos(source_, nullptr, 0, 0, sourceWidth, sourceHeight, SWP_NOMOVE | SWP_NOZORDER);
    registers_ =
        make(L"LISTBOX", L"", LBS_NOSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, kMargin + sourceWidth + kGap,
             y, registersWidth, sourceHeight, kRegistersId, mono_, WS_EX_CLIENTEDGE);
    y += sourceHeight + kGap;

    // The memory: which one, from which address, and its rows.
    const wchar_t* memoryLabel = L"Память:";
    const wchar_t* addressLabel = L"Адрес: 0x";
    int labelWidth = TextWidth(hwnd_, font_, memoryLabel) + 4;
    make(L"STATIC", memoryLabel, SS_LEFTNOWORDWRAP, kMargin, y + 4, labelWidth, kLabelHeight);
    x = kMargin + labelWidth;
    int choiceWidth = 0;
    for (const std::string& name : DebugPanelModel::MemoryNames())
        choiceWidth = std::max(choiceWidth, TextWidth(hwnd_, font_, Wide(name).c_str()));
    choiceWidth += scrollBar + 16;
    memoryChoice_ =
        make(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, y, choiceWidth, 160, kMemoryChoiceId);
    for (const std::string& name : DebugPanelModel::MemoryNames())
        SendMessageW(memoryChoice_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    x += choiceWidth + 16;
    labelWidth = TextWidth(hwnd_, font_, addressLabel) + 2;
    make(L"STATIC", addressLabel, SS_LEFTNOWORDWRAP, x, y + 4, labelWidth, kLabelHeight);
    x += labelWidth;
    memoryAddress_ =
        make(L"EDIT", L"", ES_AUTOHSCROLL | ES_UPPERCASE | WS_TABSTOP, x, y + 1,
             TextWidth(hwnd_, mono_, L"00000") + edges, kEditHeight, kMemoryAddressId, mono_, WS_EX_CLIENTEDGE);
    SendMessageW(memoryAddress_, EM_SETLIMITTEXT, 4, 0);
    y += kEditHeight + 6;
    const int memoryHeight = kMemoryRows * row + edges;
    memory_ = make(L"LISTBOX", L"", LBS_NOSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, kMargin, y, width,
                   memoryHeight, kMemoryId, mono_, WS_EX_CLIENTEDGE);
    y += memoryHeight + kMargin;
    return SIZE{width + 2 * kMargin, y};
}

bool DebugPanel::PreTranslate(MSG& message) {
    const UINT kind = message.message;
    const bool down = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN, up = kind == WM_KEYUP || kind == WM_SYSKEYUP;
    if ((down || up) && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_CONTROL) >= 0) {
        const int key = static_cast<int>(message.wParam);
        if (const auto command = DebugPanelModel::CommandForKey(key, GetKeyState(VK_SHIFT) < 0)) {
            // The key's release is taken too: F10's would open the system menu.
            if (down) Execute(*command);
            return true;
        }
        // Esc closes nothing (the dialog manager would send the panel IDCANCEL).
        if (key == VK_ESCAPE) return true;
    }
    return IsDialogMessageW(hwnd_, &message) != FALSE;
}

void DebugPanel::Execute(DebugCommand command) {
    model_->Execute(command);
    Sync();
}

void DebugPanel::ToggleBreakpoint(int line) {
    if (line < 0) return;
    model_->ToggleBreakpoint(line);
    Sync();
    // The selection stays on the program's line even when the view did not change.
    SendMessageW(source_, LB_SETCURSEL, static_cast<WPARAM>(model_->View().currentLine), 0);
}

void DebugPanel::ShowMemory() {
    const auto memory = static_cast<DebugMemory>(std::max<LRESULT>(0, SendMessageW(memoryChoice_, CB_GETCURSEL, 0, 0)));
    const std::wstring text = TextOf(memoryAddress_);
    wchar_t* end = nullptr;
    const unsigned long address = std::wcstoul(text.c_str(), &end, 16);
    // A half-typed address waits; an empty one is the start.
    if (!text.empty() && (end == text.c_str() || *end != L'\0')) return;
    model_->ShowMemory(memory, static_cast<uint32_t>(address));
    Sync();
}

void DebugPanel::Sync() {
    if (everDrawn_ && model_->View().generation == drawn_) return;
    Draw();
}

void DebugPanel::Draw() {
    const DebugPanelView& view = model_->View();
    drawn_ = view.generation;
    everDrawn_ = true;
    updating_ = true;
    HWND focus = GetFocus();
    bool focusLost = false;
    for (const Button& b : kButtons) {
        const bool enabled = view.available && (b.command == DebugCommand::Pause) == view.running;
        HWND button = buttons_[static_cast<size_t>(b.command)];
        if (!enabled && button == focus) focusLost = true;
        EnableWindow(button, enabled);
    }
    // A button that disabled itself hands the focus on to the one that undoes
    // it (Run to Pause and back), so that keys still reach the panel.
    if (focusLost) {
        HWND next = CommandButton(view.running ? DebugCommand::Pause : DebugCommand::Run);
        SetFocus(IsWindowEnabled(next) ? next : source_);
    }
    SetText(status_, Wide(view.status));
    SetText(sourceTitle_, Wide(view.sourceTitle));
    DrawSource(view);

    std::vector<std::string> registers;
    size_t nameWidth = 0;
    for (const auto& [name, value] : view.registers) nameWidth = std::max(nameWidth, Wide(name).size());
    for (const auto& [name, value] : view.registers)
        registers.push_back(name + std::string(nameWidth + 2 - Wide(name).size(), ' ') + value);
    if (registers != registerRows_) {
        registerRows_ = registers;
        std::vector<std::wstring> rows;
        for (const std::string& r : registers) rows.push_back(Wide(r));
        Fill(registers_, rows);
    }
    if (view.memoryRows != memoryRows_) {
        memoryRows_ = view.memoryRows;
        std::vector<std::wstring> rows;
        for (const std::string& r : memoryRows_) rows.push_back(Wide(r));
        Fill(memory_, rows);
    }
    if (SendMessageW(memoryChoice_, CB_GETCURSEL, 0, 0) != static_cast<LRESULT>(view.memory))
        SendMessageW(memoryChoice_, CB_SETCURSEL, static_cast<WPARAM>(view.memory), 0);
    DrawMemoryAddress(view);
    updating_ = false;
}

void DebugPanel::DrawSource(const DebugPanelView& view) {
    if (view.lines != lines_) {
        lines_ = view.lines;
        marks_ = view.breakpoints;
        std::vector<std::wstring> rows;
        for (size_t i = 0; i < lines_.size(); ++i)
            rows.push_back(SourceRow(lines_[i], static_cast<int>(i), i < marks_.size() && marks_[i]));
        Fill(source_, rows);
    } else if (view.breakpoints != marks_) {
        // One line's mark at a time: the list keeps its scrolling.
        marks_.resize(lines_.size(), false);
        for (size_t i = 0; i < lines_.size(); ++i) {
            const bool mark = i < view.breakpoints.size() && view.breakpoints[i];
            if (mark == marks_[i]) continue;
            marks_[i] = mark;
            const std::wstring row = SourceRow(lines_[i], static_cast<int>(i), mark);
            SendMessageW(source_, LB_DELETESTRING, i, 0);
            SendMessageW(source_, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(row.c_str()));
        }
    }
    // Out of sight or at an edge, it comes a third of the way down, with the
    // lines before it to read.
    if (view.currentLine >= 0) {
        RECT client{};
        GetClientRect(source_, &client);
        const int rows =
            client.bottom / std::max<int>(1, static_cast<int>(SendMessageW(source_, LB_GETITEMHEIGHT, 0, 0)));
        const int top = static_cast<int>(SendMessageW(source_, LB_GETTOPINDEX, 0, 0));
        if (view.currentLine < top + 2 || view.currentLine > top + rows - 3)
            SendMessageW(source_, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, view.currentLine - rows / 3)), 0);
    }
    // Selected; none when it is not among the lines.
    SendMessageW(source_, LB_SETCURSEL, static_cast<WPARAM>(view.currentLine), 0);
}

// The SFR rows start at 0x80 while the view counts from there.
void DebugPanel::DrawMemoryAddress(const DebugPanelView& view) {
    if (GetFocus() == memoryAddress_) return;  // the user is typing one
    const uint32_t address = view.memoryAddress + (view.memory == DebugMemory::Sfr ? 0x80 : 0);
    wchar_t text[16];
    std::swprintf(text, 16, L"%04X", address);
    SetText(memoryAddress_, text);
}

void DebugPanel::OnCommand(int id, int code) {
    if (updating_) return;
    if (id >= kButtonBase && id < kButtonBase + kCommands && code == BN_CLICKED) {
        Execute(static_cast<DebugCommand>(id - kButtonBase));
    } else if (id == kSourceId && code == LBN_SELCHANGE && clicking_) {
        // A click toggles; the arrows only move through the lines.
        clicking_ = false;
        ToggleBreakpoint(static_cast<int>(SendMessageW(source_, LB_GETCURSEL, 0, 0)));
    } else if ((id == kMemoryChoiceId && code == CBN_SELCHANGE) || (id == kMemoryAddressId && code == EN_CHANGE)) {
        ShowMemory();
    } else if (id == kMemoryAddressId && code == EN_KILLFOCUS) {
        // Left: the edit shows where the rows start.
        DrawMemoryAddress(model_->View());
    }
}

void DebugPanel::Close() {
    KillTimer(hwnd_, kTickTimer);
    // Both go with the panel: kept here while they run.
    const std::function<void()> gone = std::move(gone_);
    const std::function<void()> closed = std::move(closed_);
    if (gone) gone();
    if (closed) closed();
}

LRESULT CALLBACK DebugPanel::SourceProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR self) {
    auto* panel = reinterpret_cast<DebugPanel*>(self);
    switch (message) {
        case WM_LBUTTONDOWN: panel->clicking_ = true; break;
        case WM_LBUTTONUP: {
            const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
            panel->clicking_ = false;
            return result;
        }
        case WM_KEYDOWN:
            // Space toggles the line that the arrows went to.
            if (wParam == VK_SPACE) {
                panel->ToggleBreakpoint(static_cast<int>(SendMessageW(hwnd, LB_GETCARETINDEX, 0, 0)));
                return 0;
            }
            break;
        case WM_CHAR:
            // Not a search for the lines that start with a space.
            if (wParam == L' ') return 0;
            break;
        default: break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT DebugPanel::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kTickTimer) {
                const auto now = std::chrono::steady_clock::now();
                const double seconds = std::chrono::duration<double>(now - lastTick_).count();
                lastTick_ = now;
                model_->Tick(seconds);
                Sync();
            }
            return 0;
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_ACTIVATE:
            // The focus comes back to its control, as in a dialog.
            if (LOWORD(wParam) == WA_INACTIVE) {
                if (HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd_, focus)) focused_ = focus;
            } else if (HIWORD(wParam) == 0) {
                SetFocus(focused_ != nullptr && IsWindowEnabled(focused_) ? focused_ : source_);
            }
            return 0;
        case WM_CLOSE: Close(); return 0;  // the panel is gone: nothing of it after this
        default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace korvel::app::win32
