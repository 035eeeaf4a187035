// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's menus as Qt actions, mirroring the toolkit-free menu model:
// one action (and a submenu where the item has children) per item, its text,
// mark, enabled and visible state kept in step with the model. Opening a menu
// runs its item's click handler before it shows; choosing an item lets the
// model flip an auto-check mark and run the handler. Both go through `guard`,
// which runs them as the message loop would.
#include <QObject>

#include <functional>
#include <map>

#include "app/logic/menu_model.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace korvel::app {

class QtMenus : public QObject, public MenuObserver {
    Q_OBJECT

public:
    using Guard = std::function<void(const std::function<void()>&)>;
    QtMenus(QMenuBar* bar, MenuModel& model, Guard guard);

    QAction* Action(Cid item) const { return views_.at(item).action; }
    QMenu* Submenu(Cid item) const { return views_.at(item).menu; }

    void MenuItemCreated(Cid item) override;
    void MenuItemChanged(Cid item) override;
    void MenuItemAdded(Cid parent, Cid item) override;
    void MenuItemRemoved(Cid parent, Cid item) override;
    void MenuItemFreed(Cid item) override;

private:
    struct View {
        QAction* action = nullptr;
        QMenu* menu = nullptr;  // for items that hold a submenu
    };

    QMenu* EnsureSubmenu(Cid item);
    void ConnectOpen(Cid item);
    void ConnectChoose(Cid item);

    QMenuBar* bar_;
    MenuModel& model_;
    Guard guard_;
    std::map<Cid, View> views_;
    std::map<int, QActionGroup*> groups_;
};

}  // namespace korvel::app
