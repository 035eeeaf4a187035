// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/focus_order.h"

#include <algorithm>

namespace korvel::app::win32 {

bool FocusOrder::CanTake(HWND control) const {
    return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control);
}

HWND FocusOrder::Next(HWND from, bool backwards) const {
    const auto count = static_cast<ptrdiff_t>(order_.size());
    const auto found = std::find(order_.begin(), order_.end(), from);
    ptrdiff_t at = found == order_.end() ? (backwards ? count : -1) : found - order_.begin();
    for (ptrdiff_t step = 0; step < count; ++step) {
        at = ((backwards ? at - 1 : at + 1) + count) % count;
        if (CanTake(order_[static_cast<size_t>(at)])) return order_[static_cast<size_t>(at)];
    }
    return nullptr;
}

void FocusOrder::Move(bool backwards) {
    HWND next = Next(GetFocus(), backwards);
    if (next == nullptr) return;
    SetFocus(next);
    wchar_t className[16] = {};
    GetClassNameW(next, className, 16);
    if (CompareStringOrdinal(className, -1, L"Edit", -1, TRUE) == CSTR_EQUAL &&
        (GetWindowLongPtrW(next, GWL_STYLE) & ES_MULTILINE) == 0)
        SendMessageW(next, EM_SETSEL, 0, -1);
}

void FocusOrder::Save() {
    HWND focus = GetFocus();
    if (focus == window_ || (focus != nullptr && IsChild(window_, focus))) saved_ = focus;
}

void FocusOrder::Restore() {
    if (IsIconic(window_)) return;
    if (saved_ != nullptr && saved_ == window_ && parked_ != nullptr) {
        SetFocus(window_);
        return;
    }
    HWND target = CanTake(saved_) && saved_ != window_ ? saved_ : Next(nullptr, false);
    SetFocus(target != nullptr ? target : window_);
}

void FocusOrder::Disabling(HWND control) {
    if (GetFocus() == control) {
        parked_ = control;
        SetFocus(window_);
    } else if (saved_ == control) {
        // The window is inactive (a dialog, another program): it gets it back later.
        parked_ = control;
        saved_ = window_;
    }
}

void FocusOrder::Enabled(HWND control) {
    if (control != parked_) return;
    parked_ = nullptr;
    // Taken back now if the window is active, else when it is activated.
    if (saved_ == window_ || saved_ == nullptr) saved_ = control;
    const HWND focus = GetFocus();
    if (GetActiveWindow() == window_ && (focus == window_ || focus == nullptr)) SetFocus(control);
}

}  // namespace korvel::app::win32
