// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window in plain Win32: builds the form's controls and menus from the
// form description and routes every event to the handler the form names, each
// as the application's message loop would run it (an exception that escapes
// becomes an error box).
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/logic/Korvel2.h"
#include "app/logic/menu_model.h"

namespace korvel::app::win32 {

class FocusOrder;
class TerminalPane;
class Win32Menus;
class Win32Ui;

class KorvelWindow {
public:
    // Builds the form and runs its creation handler; the window is not shown yet.
    KorvelWindow();
    // Runs the destruction handler, which closes a connected device.
    ~KorvelWindow();
    KorvelWindow(const KorvelWindow&) = delete;
    KorvelWindow& operator=(const KorvelWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    TKorvelClass& Form() { return *form_; }
    Win32Ui& Ui() { return *ui_; }
    Win32Menus& Menus() { return *menus_; }
    MenuModel& MenuItems() { return menuModel_; }
    TerminalPane& Terminal() { return *terminal_; }
    FocusOrder& Focus() { return *focus_; }
    HWND Control(Cid id) const { return controls_.at(id); }
    HWND StatusBar() const { return statusBar_; }
    // Whether a close went ahead (the message loop is told to end).
    bool Closed() const { return closed_; }

    // Shows the window, centred on the screen's work area.
    void Show(int how);
    // The window's own share of a message before it is dispatched: shortcut
    // keys and moving the focus between controls. True when it took it.
    bool PreTranslate(MSG& message);
    // Runs messages until the close goes ahead; the quit code.
    int Run();
    // Runs `handler`; an exception that escapes it is shown in an error box and
    // the window goes on. False when that happened.
    bool Invoke(const std::function<void()>& handler);

    // The control id of a component, and the command of a shortcut key.
    static int ControlId(Cid id) { return 0x40 + static_cast<int>(id); }
    static constexpr int kFirstShortcutCommand = 0xA000;

private:
    template <typename T>
    friend LRESULT CALLBACK ObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);
    static LRESULT CALLBACK GroupBoxProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                              DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleEdit(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    // A key while an operation runs: true to drop it, false to hand it to the
    // system untouched, none for the usual handling.
    static std::optional<bool> LockedKey(const MSG& message);
    void BuildControls();
    void BuildStatusBar();
    void BuildShortcuts();
    void FitClientArea();
    // The session is ending: the device closes as when the window closes.
    void EndSession();

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    HACCEL shortcuts_ = nullptr;
    std::vector<Cid> shortcutItems_;
    HWND statusBar_ = nullptr;
    HWND tooltip_ = nullptr;
    std::map<Cid, HWND> controls_;
    bool swallowChar_ = false;
    bool closed_ = false;
    MenuModel menuModel_;
    std::unique_ptr<Win32Menus> menus_;
    std::unique_ptr<TerminalPane> terminal_;
    std::unique_ptr<FocusOrder> focus_;
    bool sessionEnded_ = false;
    std::unique_ptr<Win32Ui> ui_;
    std::unique_ptr<TKorvelClass> form_;
};

}  // namespace korvel::app::win32
