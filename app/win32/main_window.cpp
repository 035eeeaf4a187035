// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/main_window.h"

#include <commctrl.h>

#include <string>

#include "app/logic/Korvel2_form.h"
#include "app/win32/debug_panel.h"
#include "app/win32/focus_order.h"
#include "app/win32/sim_panel.h"
#include "app/win32/terminal_pane.h"
#include "app/win32/win32_menus.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "app/win32/window_binding.h"

namespace korvel::app::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TKorvelClass";
// WS_CLIPCHILDREN: the window's background is not painted under its controls
// and then over again by them, which flickers.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
constexpr int kIconResource = 1;

void RegisterOnce() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResource));
        wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

// "Ctrl+R", "Alt+F4", "F1": the form's portable key texts.
ACCEL AccelOf(std::string_view keys, WORD command) {
    ACCEL accel{};
    accel.fVirt = FVIRTKEY;
    accel.cmd = command;
    for (;;) {
        if (keys.starts_with("Ctrl+")) {
            accel.fVirt |= FCONTROL;
            keys.remove_prefix(5);
        } else if (keys.starts_with("Alt+")) {
            accel.fVirt |= FALT;
            keys.remove_prefix(4);
        } else if (keys.starts_with("Shift+")) {
            accel.fVirt |= FSHIFT;
            keys.remove_prefix(6);
        } else {
            break;
        }
    }
    if (keys.size() > 1 && keys[0] == 'F')
        accel.key = static_cast<WORD>(VK_F1 + std::stoi(std::string(keys.substr(1))) - 1);
    else if (!keys.empty())
        accel.key = static_cast<WORD>(keys[0]);
    return accel;
}

RECT PlaceOf(Cid id) {
    const ControlForm* form = FindControlForm(id);
    RECT r{form->place.left, form->place.top, form->place.left + form->place.width,
           form->place.top + form->place.height};
    // The group box's controls are the window's children, placed inside it.
    if (form->parent == Cid::GroupBox1) {
        const Place box = FindControlForm(Cid::GroupBox1)->place;
        OffsetRect(&r, box.left, box.top);
    }
    return r;
}

}  // namespace

KorvelWindow::KorvelWindow() {
    RegisterOnce();
    // Tahoma 8 pt at 96 dpi, for the window and every control but the terminal.
    font_ = CreateFontW(-kFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
    hwnd_ = CreateWindowExW(kExStyle, kClassName, Wide(kWindowCaption).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            kClientWidth, kClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) throw std::runtime_error("Не удалось создать главное окно (CreateWindowExW).");
    BindWindow(hwnd_, this);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

    menus_ = std::make_unique<Win32Menus>(hwnd_, menuModel_);
    BuildControls();
    focus_ = std::make_unique<FocusOrder>(
        hwnd_, std::vector<HWND>{Control(Cid::MemoLog), Control(Cid::MemoTerminal), Control(Cid::EditSerialMessage),
                                 Control(Cid::ButtonSerialSend), Control(Cid::ButtonCancelFlashing)});
    BuildStatusBar();
    BuildShortcuts();
    FitClientArea();

    Win32Widgets widgets;
    widgets.window = hwnd_;
    widgets.menus = &menuModel_;
    widgets.statusBar = statusBar_;
    widgets.log = Control(Cid::MemoLog);
    widgets.terminal = terminal_.get();
    widgets.edit = Control(Cid::EditSerialMessage);
    widgets.progress = Control(Cid::ProgressBarFlash);
    widgets.controls = controls_;
    widgets.focus = focus_.get();
    widgets.preTranslate = [this](MSG& message) { return PreTranslate(message); };
    ui_ = std::make_unique<Win32Ui>(std::move(widgets));
    form_ = std::make_unique<TKorvelClass>(*ui_);
    BindFormHandlers(*form_, *ui_);
    form_->FormCreate(Cid::KorvelClass);
}

KorvelWindow::~KorvelWindow() {
    Invoke([this] { form_->FormDestroy(Cid::KorvelClass); });
    form_.reset();
    ui_.reset();
    menus_.reset();
    UnbindWindow(hwnd_);
    DestroyWindow(hwnd_);
    terminal_.reset();
    if (shortcuts_ != nullptr) DestroyAcceleratorTable(shortcuts_);
    DeleteObject(font_);
}

void KorvelWindow::BuildControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto make = [&](Cid id, const wchar_t* windowClass, DWORD style, DWORD exStyle = 0) {
        const ControlForm* form = FindControlForm(id);
        const RECT r = PlaceOf(id);
        style |= WS_CHILD | WS_CLIPSIBLINGS;
        if (form->visible) style |= WS_VISIBLE;
        HWND control = CreateWindowExW(exStyle, windowClass, Wide(form->caption).c_str(), style, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, hwnd_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(id))), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        EnableWindow(control, form->enabled);
        controls_[id] = control;
        return control;
    };
    // Created in the keyboard's focus order: a new child goes below its
    // siblings, and the focus follows that order.
    make(Cid::MemoLog, L"EDIT",
         WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN);
    // The log keeps every line of the run.
    SendMessageW(Control(Cid::MemoLog), EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    terminal_ = std::make_unique<TerminalPane>(hwnd_, PlaceOf(Cid::MemoTerminal), ControlId(Cid::MemoTerminal));
    controls_[Cid::MemoTerminal] = terminal_->Handle();
    // The pane's "Очистить" is the Terminal menu's own clear command.
    terminal_->SetClearCommand([this] { OnCommand(MAKEWPARAM(menus_->CommandOf(Cid::MenuItemTerminalClear), 0), 0); });
    HWND edit = make(Cid::EditSerialMessage, L"EDIT", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    SetWindowSubclass(edit, &KorvelWindow::EditProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    make(Cid::ButtonSerialSend, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
    HWND cancel = make(Cid::ButtonCancelFlashing, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
    make(Cid::ProgressBarFlash, PROGRESS_CLASSW, PBS_SMOOTH);
    make(Cid::Label1, L"STATIC", SS_RIGHT);
    // Last, so that it lies below the controls it frames; it paints its own
    // inside, which the window no longer does under it.
    HWND box = make(Cid::GroupBox1, L"BUTTON", BS_GROUPBOX);
    SetWindowSubclass(box, &KorvelWindow::GroupBoxProcedure, 1, 0);

    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    std::wstring hint = Wide(FindControlForm(Cid::ButtonCancelFlashing)->hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(cancel);
    tool.lpszText = hint.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void KorvelWindow::BuildStatusBar() {
    // SBARS_TOOLTIPS: a panel's cut text is shown whole when the mouse rests
    // on it. CCS_NORESIZE: the window places it, at the form's height.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 0, 0, 0,
                                 hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(Cid::KVStatusBar))),
                                 GetModuleHandleW(nullptr), nullptr);
    controls_[Cid::KVStatusBar] = statusBar_;
    SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    std::vector<int> edges;
    int right = 0;
    for (const PanelForm& panel : StatusPanelsForm()) edges.push_back(right += panel.width);
    SendMessageW(statusBar_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    int index = 0;
    for (const PanelForm& panel : StatusPanelsForm())
        SendMessageW(statusBar_, SB_SETTEXTW, static_cast<WPARAM>(index++),
                     reinterpret_cast<LPARAM>(Wide(panel.text).c_str()));
}

void KorvelWindow::BuildShortcuts() {
    std::vector<ACCEL> table;
    for (const MenuItemForm& item : MenuForm()) {
        if (item.shortcut == nullptr) continue;
        table.push_back(AccelOf(item.shortcut, static_cast<WORD>(kFirstShortcutCommand + shortcutItems_.size())));
        shortcutItems_.push_back(item.id);
    }
    shortcuts_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void KorvelWindow::FitClientArea() {
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, TRUE, kExStyle);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps takes more than one line: make up the difference.
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int dx = kClientWidth - client.right, dy = kClientHeight - client.bottom;
    if (dx != 0 || dy != 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // In the form's place: the bar would size itself to its font otherwise.
    const Place bar = FindControlForm(Cid::KVStatusBar)->place;
    SetWindowPos(statusBar_, nullptr, bar.left, bar.top, bar.width, bar.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void KorvelWindow::Show(int how) {
    RECT work{}, frame{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(hwnd_, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd_, how);
    UpdateWindow(hwnd_);
    // The first control of the order, unless activation has given it already.
    if (GetFocus() == nullptr || GetFocus() == hwnd_) focus_->Restore();
}

bool KorvelWindow::PreTranslate(MSG& message) {
    if (ui_ && ui_->OperationRunning()) {
        if (const std::optional<bool> taken = LockedKey(message)) return *taken;
    }
    // The virtual board's panel: Tab and the arrows between its controls.
    if (const SimPanel* panel = ui_ ? ui_->Panel() : nullptr) {
        HWND window = panel->Handle();
        if (message.hwnd == window || IsChild(window, message.hwnd)) return IsDialogMessageW(window, &message) != FALSE;
    }
    // The debugger's panel: its command keys, Tab between its controls.
    if (DebugPanel* debugger = ui_ ? ui_->Debugger() : nullptr; debugger != nullptr && debugger->Owns(message.hwnd))
        return debugger->PreTranslate(message);
    if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
    // Taken even when the item is disabled: the key then does nothing.
    if (TranslateAcceleratorW(hwnd_, shortcuts_, &message)) return true;
    if (message.message == WM_KEYDOWN && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
        // Tab moves through the order from every control, the log included;
        // Esc does nothing anywhere (the dialog manager would close the window
        // from the log).
        if (message.wParam == VK_TAB) {
            focus_->Move(GetKeyState(VK_SHIFT) < 0);
            return true;
        }
        if (message.wParam == VK_ESCAPE) return true;
    }
    if (message.message == WM_CHAR && (message.wParam == L'\t' || message.wParam == 0x1B)) return true;
    // The log is a plain editor: Enter breaks its line; the dialog manager
    // would take Enter and Esc from it.
    if (message.hwnd == Control(Cid::MemoLog)) return false;
    return IsDialogMessageW(hwnd_, &message) != FALSE;
}

std::optional<bool> KorvelWindow::LockedKey(const MSG& message) {
    switch (message.message) {
        // A menu's modal loop would hold the run between two records until
        // the user left it: Alt or F10 released alone would enter the menu
        // bar, Alt+letter a menu, Alt+Space the system menu. Not one of them
        // reaches the system while the window is locked.
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (message.wParam == VK_MENU || message.wParam == VK_F10) return true;
            return std::nullopt;
        case WM_SYSCHAR: return true;
        // Alt+F4 is the shortcut of "Выход", whose menu is locked: it does
        // nothing, and the system never sees it (it would close the window).
        case WM_SYSKEYDOWN:
            if (message.wParam == VK_F4) return true;
            return std::nullopt;
        default: return std::nullopt;
    }
}

int KorvelWindow::Run() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool KorvelWindow::Invoke(const std::function<void()>& handler) {
    std::wstring error;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        error = Wide(e.what());
    } catch (...) {}
    MessageBoxW(hwnd_, error.c_str(), L"Korvel", MB_OK | MB_ICONERROR);
    return false;
}

LRESULT KorvelWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: OnCommand(wParam, lParam); return 0;
        case WM_INITMENUPOPUP:
            // Opening a menu runs its item's click handler before it shows.
            if (HIWORD(lParam) == 0) {
                if (const auto item = menus_->ItemOfPopup(reinterpret_cast<HMENU>(wParam)))
                    Invoke([this, id = *item] { menuModel_.Click(id); });
            }
            return 0;
        case WM_CTLCOLORSTATIC: {
            // Labels and the group box on the window's button-face background.
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_TIMER:
            if (wParam == kReceiveTimerId && form_)
                Invoke([this] { form_->TimerQueueReaderTimer(Cid::TimerQueueReader); });
            return 0;
        case WM_ACTIVATE:
            // The focus stays with its control while another window is active.
            if (LOWORD(wParam) == WA_INACTIVE)
                focus_->Save();
            else if (HIWORD(wParam) == 0)
                focus_->Restore();
            return 0;
        case WM_QUERYENDSESSION:
            // A programming run cut off leaves the chip half written: the
            // system is asked to wait, with the reason shown.
            return ui_->OperationRunning() ? FALSE : TRUE;
        case WM_ENDSESSION:
            if (wParam != FALSE) EndSession();
            return 0;
        case WM_CLOSE: {
            bool canClose = true;
            if (!Invoke([this, &canClose] { form_->FormCloseQuery(Cid::KorvelClass, canClose); })) canClose = false;
            // The window goes once control is back in the message loop: a
            // running handler returns first and finds it intact.
            if (canClose && !closed_) {
                closed_ = true;
                ShowWindow(hwnd_, SW_HIDE);
                PostQuitMessage(0);
            }
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void KorvelWindow::EndSession() {
    if (sessionEnded_) return;
    sessionEnded_ = true;
    if (ui_->OperationRunning()) {
        // The run holds the device: it stops at its next step, and the close
        // follows in the message loop, as far as the system waits for it.
        form_->AbortRequested = true;
        closed_ = true;
        PostQuitMessage(0);
        return;
    }
    // The process may end as soon as this returns: the device closes now,
    // which also saves the virtual board's memory.
    Invoke([this] { form_->FormDestroy(Cid::KorvelClass); });
}

void KorvelWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (lParam == 0 && code == 1 && id >= kFirstShortcutCommand) {
        const size_t index = static_cast<size_t>(id - kFirstShortcutCommand);
        if (index < shortcutItems_.size())
            Invoke([this, item = shortcutItems_[index]] { menuModel_.RunShortcut(item); });
        return;
    }
    if (lParam == 0 && code == 0) {
        if (const auto item = menus_->ItemOfCommand(id)) {
            // A disabled item cannot be chosen.
            Invoke([this, item = *item] {
                if (menuModel_.Has(item) && menuModel_.Enabled(item)) menuModel_.Choose(item);
            });
        }
        return;
    }
    if (lParam != 0 && code == BN_CLICKED) {
        for (const ControlForm& control : ControlsForm())
            if (control.onClick != nullptr && ControlId(control.id) == id)
                Invoke([this, &control] { (form_.get()->*control.onClick)(control.id); });
    }
}

LRESULT CALLBACK KorvelWindow::GroupBoxProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR) {
    if (message == WM_ERASEBKGND) {
        RECT inside{};
        GetClientRect(hwnd, &inside);
        FillRect(reinterpret_cast<HDC>(wParam), &inside, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &KorvelWindow::GroupBoxProcedure, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK KorvelWindow::EditProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR self) {
    auto* window = reinterpret_cast<KorvelWindow*>(self);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &KorvelWindow::EditProcedure, 1);
    return window->HandleEdit(message, wParam, lParam);
}

LRESULT KorvelWindow::HandleEdit(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND edit = Control(Cid::EditSerialMessage);
    switch (message) {
        case WM_GETDLGCODE: {
            // Enter belongs to the edit's key handler, not to dialog navigation.
            const auto* pending = reinterpret_cast<const MSG*>(lParam);
            if (pending != nullptr && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN)
                return DLGC_WANTALLKEYS;
            break;
        }
        case WM_KEYDOWN: {
            int key = static_cast<int>(wParam);
            const ShiftState shift{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0, GetKeyState(VK_CONTROL) < 0};
            if (form_)
                Invoke([this, &key, shift] { form_->EditSerialMessageKeyDown(Cid::EditSerialMessage, key, shift); });
            // A handler that clears the key keeps it, and its character, from the edit.
            swallowChar_ = key == 0;
            if (key == 0) return 0;
            break;
        }
        case WM_CHAR:
            if (swallowChar_) {
                swallowChar_ = false;
                return 0;
            }
            break;
        default: break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace korvel::app::win32
