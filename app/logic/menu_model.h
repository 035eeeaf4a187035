// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's menus without a toolkit: the tree of the form's items and of
// those generated at run time, their marks, radio groups, enabled states and
// click handlers, and the walks a user makes through them (opening a menu,
// choosing an item, pressing a shortcut). Both bindings keep their menus here;
// a toolkit only mirrors the tree through a MenuObserver.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/components.h"

namespace korvel::app {

// A menu item's click: the chosen item is the sender.
using MenuClickHandler = std::function<void(Cid sender)>;

// Told of every change, after the model has made it.
class MenuObserver {
public:
    virtual ~MenuObserver() = default;
    // A generated item that is in no menu yet.
    virtual void MenuItemCreated(Cid item) = 0;
    // Caption, mark, enabled or visible state.
    virtual void MenuItemChanged(Cid item) = 0;
    virtual void MenuItemAdded(Cid parent, Cid item) = 0;
    virtual void MenuItemRemoved(Cid parent, Cid item) = 0;
    // The item is gone from the model; its children were freed before it.
    virtual void MenuItemFreed(Cid item) = 0;
};

class MenuModel {
public:
    struct Item {
        std::string caption;
        std::string hint;
        std::string shortcut;
        // One character of the caption, drawn underlined; empty for none.
        std::string accessKey;
        bool enabled = true;
        bool checked = false;
        bool visible = true;
        bool autoCheck = false;
        int radioGroup = 0;
        bool separator = false;
        Cid owner = Cid::None;
        Cid parent = Cid::None;  // None while in no menu
        std::vector<Cid> children;
        MenuClickHandler onClick;
    };

    // The form's items in their initial state, under KVMainMenu.
    MenuModel();

    void SetObserver(MenuObserver* observer) { observer_ = observer; }

    bool Has(Cid item) const { return items_.count(item) != 0; }
    const Item& Get(Cid item) const { return items_.at(item); }
    std::vector<std::string> ChildCaptions(Cid parent) const;

    bool Enabled(Cid item) const { return Get(item).enabled; }
    void SetEnabled(Cid item, bool enabled);
    bool Checked(Cid item) const { return Get(item).checked; }
    // Checking a radio item unchecks the other items of its group.
    void SetChecked(Cid item, bool checked);
    const std::string& Caption(Cid item) const { return Get(item).caption; }
    void SetCaption(Cid item, std::string_view caption);
    void SetVisible(Cid item, bool visible);
    const std::string& Hint(Cid item) const { return Get(item).hint; }
    void SetHint(Cid item, std::string_view hint) { Mutable(item).hint = hint; }
    Cid Create(Cid owner);
    void Bind(Cid item, MenuClickHandler handler) { Mutable(item).onClick = std::move(handler); }
    void Add(Cid parent, Cid item);
    int Count(Cid parent) const { return static_cast<int>(Get(parent).children.size()); }
    Cid At(Cid parent, int index) const { return Get(parent).children.at(static_cast<size_t>(index)); }
    void Remove(Cid parent, Cid item);
    void Free(Cid item);

    // From the top-level menu down to the item.
    std::vector<Cid> PathTo(Cid item) const;
    // The item's own click handler and nothing else: a menu dropping down.
    void Click(Cid item) const;
    // A click on the item in its open menu: an auto-check item flips its
    // mark, then the handler runs.
    void Choose(Cid item);
    // Drops down each menu of the path from the top, running its handler;
    // false at the first disabled one.
    bool OpenPath(std::span<const Cid> path) const;
    // A shortcut acts as choosing its item, but only while the item and every
    // menu above it are enabled; the enclosing menus' handlers run first, from
    // the top. Returns whether the item was chosen.
    bool RunShortcut(Cid item);

private:
    Item& Mutable(Cid item) { return items_.at(item); }
    void Changed(Cid item) const;

    std::map<Cid, Item> items_;
    int nextGenerated_ = static_cast<int>(Cid::FirstGenerated);
    MenuObserver* observer_ = nullptr;
};

}  // namespace korvel::app
