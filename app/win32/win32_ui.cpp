// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/win32_ui.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "app/logic/Korvel2_form.h"
#include "app/win32/debug_panel.h"
#include "app/win32/focus_order.h"
#include "app/win32/shutdown_block.h"
#include "app/win32/sim_panel.h"
#include "app/win32/terminal_pane.h"
#include "app/win32/win32_text.h"

namespace korvel::app::win32 {

std::string UserTimeSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator, 8) <= 1) return ":";
    return Utf8(separator);
}

Win32Ui::Win32Ui(Win32Widgets widgets)
    : w_(std::move(widgets)),
      // Read once: later changes of the user's settings are not followed.
      timeSeparator_(UserTimeSeparator()),
      openDocument_([window = w_.window](const std::string& path) { return ShellOpen(window, path); }) {}

bool ShellOpen(HWND owner, const std::string& path) {
    // Above 32 is success; the values below are the reasons it failed.
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", Wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

Win32Ui::~Win32Ui() = default;

// --- Status bar and panes.

void Win32Ui::SetPanelText(int panel, std::string_view text) {
    const std::wstring wide = Wide(text);
    SendMessageW(w_.statusBar, SB_SETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(wide.c_str()));
    // A text that the panel cuts is shown whole in its tooltip.
    RECT part{};
    SendMessageW(w_.statusBar, SB_GETRECT, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(&part));
    SIZE size{};
    if (HDC dc = GetDC(w_.statusBar)) {
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w_.statusBar, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(w_.statusBar, dc);
    }
    const bool cut = size.cx > part.right - part.left - 2 * GetSystemMetrics(SM_CXEDGE);
    SendMessageW(w_.statusBar, SB_SETTIPTEXTW, static_cast<WPARAM>(panel),
                 reinterpret_cast<LPARAM>(cut ? wide.c_str() : L""));
}

void Win32Ui::RepaintStatusBar() { RedrawWindow(w_.statusBar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

void Win32Ui::AppendLogLine(std::string_view line) {
    // As a new last line, with the caret there so that the pane follows it.
    const int length = GetWindowTextLengthW(w_.log);
    std::wstring text = (length > 0 ? L"\r\n" : L"") + Wide(line);
    SendMessageW(w_.log, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(w_.log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(w_.log, EM_SCROLLCARET, 0, 0);
}

std::string Win32Ui::TerminalText() const {
    std::string text;
    w_.terminal->Store().ForEachChunk([&](std::u16string_view piece) {
        text += Utf8(std::wstring_view(reinterpret_cast<const wchar_t*>(piece.data()), piece.size()));
    });
    return text;
}

// The store's own chunks: it only ever adds after the last character.
std::vector<std::u16string_view> Win32Ui::TerminalPieces() const {
    std::vector<std::u16string_view> pieces;
    w_.terminal->Store().ForEachChunk([&](std::u16string_view piece) { pieces.push_back(piece); });
    return pieces;
}

void Win32Ui::AppendTerminalText(std::string_view text, bool scrollToEnd) {
    const std::wstring wide = Wide(text);
    w_.terminal->Append(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()), scrollToEnd);
}

void Win32Ui::ClearTerminal() { w_.terminal->Clear(); }

// --- Controls.

bool Win32Ui::ControlEnabled(Cid control) const { return IsWindowEnabled(Control(control)) != FALSE; }
void Win32Ui::SetControlEnabled(Cid control, bool enabled) {
    // A disabled control loses the focus for good unless it is kept for it.
    if (!enabled && w_.focus != nullptr) w_.focus->Disabling(Control(control));
    EnableWindow(Control(control), enabled);
    if (enabled && w_.focus != nullptr) w_.focus->Enabled(Control(control));
}
// The control's own flag: a hidden or minimized window does not hide it.
bool Win32Ui::ControlVisible(Cid control) const {
    return (GetWindowLongPtrW(Control(control), GWL_STYLE) & WS_VISIBLE) != 0;
}
void Win32Ui::SetControlVisible(Cid control, bool visible) {
    ShowWindow(Control(control), visible ? SW_SHOWNA : SW_HIDE);
    if (control == Cid::ProgressBarFlash) BlockShutdown(w_.window, visible);
}

bool Win32Ui::OperationRunning() const { return ControlVisible(Cid::ProgressBarFlash); }

std::string Win32Ui::EditText() const {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(w_.edit)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(w_.edit, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

void Win32Ui::SetEditText(std::string_view text) {
    SetWindowTextW(w_.edit, Wide(text).c_str());
    const int length = GetWindowTextLengthW(w_.edit);
    SendMessageW(w_.edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
}

void Win32Ui::ClearEdit() { SetWindowTextW(w_.edit, L""); }

void Win32Ui::SetProgressMaximum(int maximum) {
    progressMaximum_ = maximum;
    ShowProgress();
}

void Win32Ui::SetProgressPosition(int position) {
    progressPosition_ = position;
    ShowProgress();
}

void Win32Ui::ShowProgress() {
    // An empty range shows an empty bar; a position beyond it a full one.
    const int maximum = std::max(progressMaximum_, 0);
    SendMessageW(w_.progress, PBM_SETRANGE32, 0, std::max(maximum, 1));
    SendMessageW(w_.progress, PBM_SETPOS, static_cast<WPARAM>(std::clamp(progressPosition_, 0, maximum)), 0);
}

void Win32Ui::StartTimer() {
    SetTimer(w_.window, kReceiveTimerId, kTimerIntervalMs, nullptr);
    timerRunning_ = true;
}

void Win32Ui::StopTimer() {
    KillTimer(w_.window, kReceiveTimerId);
    timerRunning_ = false;
}

// --- Boxes and dialogs: the buttons' texts come from the system.

void Win32Ui::InformationBox(std::string_view caption, std::string_view text) {
    const FocusKeeper keeper(w_.focus);
    MessageBoxW(w_.window, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_ICONINFORMATION);
}

bool Win32Ui::QuestionBox(std::string_view caption, std::string_view text) {
    const FocusKeeper keeper(w_.focus);
    // «Нет» is the default: Enter or Space, pressed for the window beneath,
    // must not answer «Да» to the close question and stop a programming run.
    return MessageBoxW(w_.window, Wide(text).c_str(), Wide(caption).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::optional<std::string> Win32Ui::RunFileDialog(Cid id) {
    const FileDialogForm* form = FindFileDialogForm(id);
    if (form == nullptr) return std::nullopt;
    std::wstring filter = Wide(form->filterName) + L'\0' + Wide(form->pattern) + L'\0';
    filter += L'\0';
    const std::wstring title = Wide(form->title);
    const std::wstring extension = form->defaultExtension != nullptr ? Wide(form->defaultExtension) : L"";
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = w_.window;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (form->fileMustExist) dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (form->promptOverwrite) dialog.Flags |= OFN_OVERWRITEPROMPT;
    const FocusKeeper keeper(w_.focus);
    const BOOL chosen = form->save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) return std::nullopt;
    return Utf8(file.data());
}

namespace {

struct QueryState {
    std::wstring caption, prompt, text;
};

INT_PTR CALLBACK QueryProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<QueryState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<QueryState*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetWindowTextW(dialog, state->caption.c_str());
            SetDlgItemTextW(dialog, kInputQueryPrompt, state->prompt.c_str());
            SetDlgItemTextW(dialog, kInputQueryEdit, state->text.c_str());
            SendDlgItemMessageW(dialog, kInputQueryEdit, EM_SETSEL, 0, -1);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                HWND edit = GetDlgItem(dialog, kInputQueryEdit);
                state->text.assign(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                state->text.resize(static_cast<size_t>(
                    GetWindowTextW(edit, state->text.data(), static_cast<int>(state->text.size()))));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

}  // namespace

std::optional<std::string> Win32Ui::InputQuery(std::string_view caption, std::string_view prompt,
                                               std::string_view initial) {
    QueryState state{Wide(caption), Wide(prompt), Wide(initial)};
    const FocusKeeper keeper(w_.focus);
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kInputQueryDialog), w_.window,
                                           QueryProcedure, reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return std::nullopt;
    return Utf8(state.text);
}

// --- Window and application.

void Win32Ui::ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) {
    if (!panel_) panel_ = std::make_unique<SimPanel>(std::move(controls), w_.window);
    panel_->Show();
}

void Win32Ui::CloseSimulatorPanel() { panel_.reset(); }

void Win32Ui::ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) {
    // Closed by the user, the panel goes first: `closed` may take the model with it.
    if (!debugPanel_)
        debugPanel_ = std::make_unique<DebugPanel>(
            model, w_.window, [this] { debugPanel_.reset(); }, std::move(closed));
    debugPanel_->Show();
}

void Win32Ui::CloseDebuggerPanel() { debugPanel_.reset(); }

void Win32Ui::RequestClose() { SendMessageW(w_.window, WM_CLOSE, 0, 0); }

void Win32Ui::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the message loop that the running handler returns to.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (w_.preTranslate && w_.preTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::chrono::system_clock::time_point Win32Ui::Now() const { return std::chrono::system_clock::now(); }

void Win32Ui::Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(std::max(milliseconds, 0))); }

}  // namespace korvel::app::win32
