// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/win32_menus.h"

#include <string>

#include "app/logic/menu_access_keys.h"
#include "app/win32/win32_text.h"

namespace korvel::app::win32 {
namespace {

// The caption with its access key marked and its own '&'s kept.
std::wstring MenuText(const MenuModel::Item& item) {
    std::wstring text = Wide(MarkedCaption(item.caption, item.accessKey));
    if (!item.shortcut.empty()) text += L'\t' + Wide(item.shortcut);
    return text;
}

}  // namespace

Win32Menus::Win32Menus(HWND window, MenuModel& model) : window_(window), model_(model) {
    bar_ = CreateMenu();
    popups_[Cid::KVMainMenu] = bar_;
    // Parents before their children.
    std::vector<Cid> pending{Cid::KVMainMenu};
    for (size_t next = 0; next < pending.size(); ++next) {
        const MenuModel::Item& item = model_.Get(pending[next]);
        for (Cid child : item.children) Track(child);
        pending.insert(pending.end(), item.children.begin(), item.children.end());
    }
    for (const auto& [id, popup] : std::map<Cid, HMENU>(popups_)) Refill(id);
    SetMenu(window_, bar_);
    model_.SetObserver(this);
}

Win32Menus::~Win32Menus() {
    model_.SetObserver(nullptr);
    // The bar destroys the popups in it; those out of any menu go by themselves.
    if (IsWindow(window_)) SetMenu(window_, nullptr);
    DestroyMenu(bar_);
}

void Win32Menus::Track(Cid item) {
    if (!commands_.count(item)) {
        // Freed numbers come back: the lowest unused one from 0x100.
        while (items_.count(nextCommand_)) nextCommand_ = nextCommand_ >= 0x7FFF ? 0x100 : nextCommand_ + 1;
        commands_[item] = nextCommand_;
        items_[nextCommand_] = item;
    }
    if (model_.Has(item) && !model_.Get(item).children.empty()) EnsurePopup(item);
}

HMENU Win32Menus::EnsurePopup(Cid item) {
    auto found = popups_.find(item);
    if (found != popups_.end()) return found->second;
    HMENU popup = CreatePopupMenu();
    popups_[item] = popup;
    return popup;
}

std::optional<Cid> Win32Menus::ItemOfCommand(int command) const {
    auto found = items_.find(command);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::optional<Cid> Win32Menus::ItemOfPopup(HMENU popup) const {
    for (const auto& [id, menu] : popups_)
        if (menu == popup && id != Cid::KVMainMenu) return id;
    return std::nullopt;
}

HMENU Win32Menus::PopupOf(Cid item) const {
    auto found = popups_.find(item);
    return found == popups_.end() ? nullptr : found->second;
}

void Win32Menus::Describe(Cid id, MENUITEMINFOW& info, std::wstring& text) const {
    const MenuModel::Item& item = model_.Get(id);
    info = MENUITEMINFOW{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU | MIIM_STRING;
    info.wID = static_cast<UINT>(commands_.at(id));
    info.dwItemData = static_cast<ULONG_PTR>(id);
    info.hSubMenu = PopupOf(id);
    if (item.separator) {
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA;
        info.fType = MFT_SEPARATOR;
        return;
    }
    info.fType = item.radioGroup != 0 ? MFT_RADIOCHECK : 0;
    info.fState = (item.enabled ? MFS_ENABLED : MFS_DISABLED) | (item.checked ? MFS_CHECKED : MFS_UNCHECKED);
    text = MenuText(item);
    info.dwTypeData = text.data();
}

void Win32Menus::Refill(Cid parent) {
    HMENU menu = PopupOf(parent);
    if (menu == nullptr) return;
    // RemoveMenu keeps the popups of the items taken out.
    while (GetMenuItemCount(menu) > 0) RemoveMenu(menu, 0, MF_BYPOSITION);
    UINT position = 0;
    for (Cid child : model_.Get(parent).children) {
        if (!model_.Get(child).visible) continue;
        MENUITEMINFOW info;
        std::wstring text;
        Describe(child, info, text);
        InsertMenuItemW(menu, position++, TRUE, &info);
    }
    if (parent == Cid::KVMainMenu) DrawMenuBar(window_);
}

void Win32Menus::MenuItemCreated(Cid item) { Track(item); }

void Win32Menus::MenuItemChanged(Cid id) {
    const MenuModel::Item& item = model_.Get(id);
    if (item.parent == Cid::None) return;
    HMENU menu = PopupOf(item.parent);
    if (menu == nullptr) return;
    MENUITEMINFOW info;
    std::wstring text;
    Describe(id, info, text);
    // In place when it is shown and stays shown; a change of visibility refills.
    MENUITEMINFOW present{};
    present.cbSize = sizeof present;
    present.fMask = MIIM_ID;
    const bool shown = GetMenuItemInfoW(menu, info.wID, FALSE, &present) != FALSE;
    if (shown && item.visible) {
        info.fMask &= ~static_cast<UINT>(MIIM_SUBMENU);
        SetMenuItemInfoW(menu, info.wID, FALSE, &info);
        if (item.parent == Cid::KVMainMenu) DrawMenuBar(window_);
    } else if (shown != item.visible) {
        Refill(item.parent);
    }
}

void Win32Menus::MenuItemAdded(Cid parent, Cid item) {
    Track(item);
    const bool hadPopup = PopupOf(parent) != nullptr;
    EnsurePopup(parent);
    Refill(parent);
    // The parent's own entry now opens its new popup.
    const MenuModel::Item& owner = model_.Get(parent);
    if (!hadPopup && owner.parent != Cid::None) Refill(owner.parent);
}

void Win32Menus::MenuItemRemoved(Cid parent, Cid) { Refill(parent); }

void Win32Menus::MenuItemFreed(Cid item) {
    auto popup = popups_.find(item);
    if (popup != popups_.end()) {
        DestroyMenu(popup->second);
        popups_.erase(popup);
    }
    auto command = commands_.find(item);
    if (command != commands_.end()) {
        items_.erase(command->second);
        commands_.erase(command);
    }
}

}  // namespace korvel::app::win32
