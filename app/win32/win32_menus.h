// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's menus as Win32 menus, mirroring the toolkit-free menu model: a
// popup menu for every item that has children, a command for the others, each
// with its caption (and shortcut after a tab), check or radio mark and enabled
// state kept in step with the model. Items the model hides are left out.
// Command ids are handed out here: Cid numbers of generated items keep growing,
// a menu command has 16 bits.
#include <windows.h>

#include <map>
#include <optional>

#include "app/logic/menu_model.h"

namespace korvel::app::win32 {

class Win32Menus final : public MenuObserver {
public:
    // Builds the menu bar of `window` from `model` and observes it.
    Win32Menus(HWND window, MenuModel& model);
    ~Win32Menus() override;
    Win32Menus(const Win32Menus&) = delete;
    Win32Menus& operator=(const Win32Menus&) = delete;

    HMENU Bar() const { return bar_; }
    // The item a WM_COMMAND from a menu names, if any.
    std::optional<Cid> ItemOfCommand(int command) const;
    int CommandOf(Cid item) const { return commands_.at(item); }
    // The item whose popup menu this is (WM_INITMENUPOPUP), if any.
    std::optional<Cid> ItemOfPopup(HMENU popup) const;
    HMENU PopupOf(Cid item) const;

    void MenuItemCreated(Cid item) override;
    void MenuItemChanged(Cid item) override;
    void MenuItemAdded(Cid parent, Cid item) override;
    void MenuItemRemoved(Cid parent, Cid item) override;
    void MenuItemFreed(Cid item) override;

private:
    void Track(Cid item);
    HMENU EnsurePopup(Cid item);
    // Refills the popup (or the bar) of `parent` from the model's children.
    void Refill(Cid parent);
    void Describe(Cid item, MENUITEMINFOW& info, std::wstring& text) const;

    HWND window_;
    MenuModel& model_;
    HMENU bar_ = nullptr;
    std::map<Cid, HMENU> popups_;
    std::map<Cid, int> commands_;
    std::map<int, Cid> items_;
    int nextCommand_ = 0x100;
};

}  // namespace korvel::app::win32
