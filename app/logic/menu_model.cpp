// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/menu_model.h"

#include <algorithm>

#include "app/logic/Korvel2_form.h"
#include "app/logic/menu_access_keys.h"

namespace korvel::app {

MenuModel::MenuModel() {
    items_[Cid::KVMainMenu] = Item{};
    for (const MenuItemForm& form : MenuForm()) {
        Item item;
        item.caption = form.caption;
        item.hint = form.hint;
        item.shortcut = form.shortcut != nullptr ? form.shortcut : "";
        item.accessKey = FormAccessKey(form.id);
        item.enabled = form.enabled;
        item.checked = form.checked;
        item.autoCheck = form.autoCheck;
        item.radioGroup = form.radioGroup;
        item.separator = IsSeparator(form);
        item.owner = form.parent;
        item.parent = form.parent;
        items_[form.id] = std::move(item);
        Mutable(form.parent).children.push_back(form.id);
    }
}

std::vector<std::string> MenuModel::ChildCaptions(Cid parent) const {
    std::vector<std::string> captions;
    for (Cid child : Get(parent).children) captions.push_back(Get(child).caption);
    return captions;
}

void MenuModel::Changed(Cid item) const {
    if (observer_ != nullptr) observer_->MenuItemChanged(item);
}

void MenuModel::SetEnabled(Cid item, bool enabled) {
    Mutable(item).enabled = enabled;
    Changed(item);
}

void MenuModel::SetChecked(Cid id, bool checked) {
    Item& item = Mutable(id);
    item.checked = checked;
    Changed(id);
    if (!checked || item.radioGroup == 0 || item.parent == Cid::None) return;
    for (Cid sibling : Get(item.parent).children) {
        Item& other = Mutable(sibling);
        if (sibling == id || other.radioGroup != item.radioGroup || !other.checked) continue;
        other.checked = false;
        Changed(sibling);
    }
}

void MenuModel::SetCaption(Cid item, std::string_view caption) {
    Mutable(item).caption = caption;
    Changed(item);
}

void MenuModel::SetVisible(Cid item, bool visible) {
    Mutable(item).visible = visible;
    Changed(item);
}

Cid MenuModel::Create(Cid owner) {
    const Cid id = static_cast<Cid>(nextGenerated_++);
    Item item;
    item.owner = owner;
    items_[id] = std::move(item);
    if (observer_ != nullptr) observer_->MenuItemCreated(id);
    return id;
}

void MenuModel::Add(Cid parent, Cid item) {
    Item& added = Mutable(item);
    // An item made at run time gets a key that its new siblings leave free.
    if (added.accessKey.empty() && !added.separator) {
        std::vector<std::string> taken;
        for (Cid sibling : Get(parent).children) taken.push_back(Get(sibling).accessKey);
        added.accessKey = ChooseAccessKey(added.caption, taken);
    }
    Mutable(parent).children.push_back(item);
    added.parent = parent;
    if (observer_ != nullptr) observer_->MenuItemAdded(parent, item);
}

void MenuModel::Remove(Cid parent, Cid item) {
    auto& children = Mutable(parent).children;
    children.erase(std::remove(children.begin(), children.end(), item), children.end());
    Mutable(item).parent = Cid::None;
    if (observer_ != nullptr) observer_->MenuItemRemoved(parent, item);
}

void MenuModel::Free(Cid id) {
    const Item& item = Get(id);
    if (item.parent != Cid::None) Remove(item.parent, id);
    for (Cid child : std::vector<Cid>(Get(id).children)) Free(child);
    items_.erase(id);
    if (observer_ != nullptr) observer_->MenuItemFreed(id);
}

std::vector<Cid> MenuModel::PathTo(Cid item) const {
    std::vector<Cid> path;
    for (Cid id = item; id != Cid::None && id != Cid::KVMainMenu; id = Get(id).parent) path.push_back(id);
    std::reverse(path.begin(), path.end());
    return path;
}

void MenuModel::Click(Cid item) const {
    // A copy: the handler may free menu items, its own among them.
    const MenuClickHandler handler = Get(item).onClick;
    if (handler) handler(item);
}

void MenuModel::Choose(Cid id) {
    const Item& item = Get(id);
    if (item.autoCheck) SetChecked(id, !item.checked);
    Click(id);
}

bool MenuModel::OpenPath(std::span<const Cid> path) const {
    for (Cid id : path) {
        if (!Enabled(id)) return false;
        Click(id);
    }
    return true;
}

bool MenuModel::RunShortcut(Cid item) {
    const auto path = PathTo(item);
    if (path.empty()) return false;
    for (Cid id : path)
        if (!Enabled(id)) return false;
    for (Cid id : std::span<const Cid>(path).first(path.size() - 1)) Click(id);
    // The enclosing handlers may have changed the item.
    if (!Has(item) || !Enabled(item)) return false;
    Choose(item);
    return true;
}

}  // namespace korvel::app
