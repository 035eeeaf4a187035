// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard focus of the main window: Tab and Shift+Tab through its
// controls in their order, skipping those hidden or disabled, and the control
// that gets the focus back after a dialog, a switch to another program or an
// operation that disabled it.
#include <windows.h>

#include <vector>

namespace korvel::app::win32 {

class FocusOrder {
public:
    FocusOrder(HWND window, std::vector<HWND> order) : window_(window), order_(std::move(order)) {}

    // The control after (or before) the focused one that can take the focus;
    // from outside the order, the first (or the last).
    HWND Next(HWND from, bool backwards) const;
    // Tab: a one-line edit entered so has its text selected, the multi-line
    // log keeps its caret and selection.
    void Move(bool backwards);
    // Remembers the focused control of the window, if it holds the focus.
    void Save();
    // Gives the focus back to the remembered control, or to the first that
    // can take it.
    void Restore();
    // `control` is about to be disabled: while it is, the window itself holds
    // the focus, so that keys reach nothing; `Enabled` gives it back.
    void Disabling(HWND control);
    void Enabled(HWND control);

private:
    bool CanTake(HWND control) const;

    HWND window_;
    std::vector<HWND> order_;
    HWND saved_ = nullptr;
    HWND parked_ = nullptr;
};

// Keeps the focus across a modal dialog owned by the window: remembered when
// made, given back when gone.
class FocusKeeper {
public:
    explicit FocusKeeper(FocusOrder* focus) : focus_(focus) {
        if (focus_ != nullptr) focus_->Save();
    }
    ~FocusKeeper() {
        if (focus_ != nullptr) focus_->Restore();
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    FocusOrder* focus_;
};

}  // namespace korvel::app::win32
