// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/qt_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/logic/menu_access_keys.h"
#include "app/qt/qt_text.h"

namespace korvel::app {

QtMenus::QtMenus(QMenuBar* bar, MenuModel& model, Guard guard)
    : QObject(bar), bar_(bar), model_(model), guard_(std::move(guard)) {
    bar_->setObjectName(ComponentName(Cid::KVMainMenu));
    // Parents come before their children: the top-level menus first.
    std::vector<Cid> pending(model_.Get(Cid::KVMainMenu).children);
    for (size_t next = 0; next < pending.size(); ++next) {
        const Cid id = pending[next];
        const MenuModel::Item& item = model_.Get(id);
        View view;
        if (item.parent == Cid::KVMainMenu) {
            view.menu = bar_->addMenu(QString());
            view.action = view.menu->menuAction();
        } else {
            QMenu* parentMenu = views_.at(item.parent).menu;
            if (!item.children.empty()) {
                view.menu = new QMenu(parentMenu);
                parentMenu->addMenu(view.menu);
                view.action = view.menu->menuAction();
            } else if (item.separator) {
                view.action = parentMenu->addSeparator();
            } else {
                view.action = new QAction(parentMenu);
                parentMenu->addAction(view.action);
            }
        }
        view.action->setObjectName(ComponentName(id));
        if (view.menu != nullptr) view.menu->setObjectName(ComponentName(id));
        view.action->setCheckable(item.autoCheck);
        if (item.radioGroup != 0) {
            QActionGroup*& group = groups_[item.radioGroup];
            if (group == nullptr) {
                group = new QActionGroup(this);
                // Only for the radio look: the model keeps the marks, and may
                // leave a group with none marked.
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            group->addAction(view.action);
        }
        views_.emplace(id, view);
        MenuItemChanged(id);
        if (view.menu != nullptr)
            ConnectOpen(id);
        else
            ConnectChoose(id);
        pending.insert(pending.end(), item.children.begin(), item.children.end());
    }
    model_.SetObserver(this);
}

void QtMenus::ConnectOpen(Cid id) {
    connect(views_.at(id).menu, &QMenu::aboutToShow, this, [this, id] { guard_([this, id] { model_.Click(id); }); });
}

void QtMenus::ConnectChoose(Cid id) {
    connect(views_.at(id).action, &QAction::triggered, this, [this, id] {
        guard_([this, id] {
            // The action has flipped its own mark already; the model's is the
            // one that counts, and MenuItemChanged shows it.
            if (model_.Has(id)) model_.Choose(id);
        });
    });
}

void QtMenus::MenuItemChanged(Cid id) {
    const MenuModel::Item& item = model_.Get(id);
    QAction* action = views_.at(id).action;
    action->setEnabled(item.enabled);
    action->setVisible(item.visible);
    if (action->isCheckable()) action->setChecked(item.checked);
    // A separator with text would show as a titled section.
    if (action->isSeparator()) return;
    // The key is shown after a tab; the dispatch of keys is the window's own.
    // A caption's own '&' reads as itself, as in the Win32 window.
    QString text = ToQString(MarkedCaption(item.caption, item.accessKey));
    if (!item.shortcut.empty()) text += QLatin1Char('\t') + ToQString(item.shortcut);
    if (QMenu* menu = views_.at(id).menu)
        menu->setTitle(text);
    else
        action->setText(text);
}

void QtMenus::MenuItemCreated(Cid id) {
    const Cid owner = model_.Get(id).owner;
    const View& ownerView = views_.at(owner);
    QObject* parent = ownerView.menu != nullptr ? static_cast<QObject*>(ownerView.menu) : ownerView.action;
    View view;
    view.action = new QAction(parent);
    views_.emplace(id, view);
    ConnectChoose(id);
    MenuItemChanged(id);
}

QMenu* QtMenus::EnsureSubmenu(Cid id) {
    View& view = views_.at(id);
    if (view.menu == nullptr) {
        view.menu = new QMenu(bar_);
        view.action->setMenu(view.menu);
        ConnectOpen(id);
        MenuItemChanged(id);
    }
    return view.menu;
}

void QtMenus::MenuItemAdded(Cid parent, Cid item) { EnsureSubmenu(parent)->addAction(views_.at(item).action); }

void QtMenus::MenuItemRemoved(Cid parent, Cid item) {
    if (QMenu* menu = views_.at(parent).menu) menu->removeAction(views_.at(item).action);
}

void QtMenus::MenuItemFreed(Cid id) {
    const View view = views_.at(id);
    views_.erase(id);
    // Later: the item may be the one whose signal is being delivered.
    if (view.menu != nullptr) view.menu->deleteLater();
    if (view.menu == nullptr || view.action != view.menu->menuAction()) view.action->deleteLater();
}

}  // namespace korvel::app
