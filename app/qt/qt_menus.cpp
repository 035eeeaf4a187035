#include "qt/qt_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <set>

#include "logic/Korvel2_form.h"
#include "qt/qt_text.h"

namespace korvel::app {

QtMenus::QtMenus(QMenuBar* bar, Route route) : QObject(bar), bar_(bar), route_(std::move(route)) {
    bar_->setObjectName(ComponentName(Cid::KVMainMenu));
    std::set<Cid> parents;
    for (const MenuItemForm& form : MenuForm()) parents.insert(form.parent);

    for (const MenuItemForm& form : MenuForm()) {
        Item item;
        item.caption = form.caption;
        item.hint = form.hint;
        item.shortcut = form.shortcut != nullptr ? form.shortcut : "";
        item.parent = form.parent;
        if (form.parent == Cid::KVMainMenu) {
            item.menu = bar_->addMenu(QString());
            item.action = item.menu->menuAction();
        } else {
            QMenu* parentMenu = Get(form.parent).menu;
            if (parents.count(form.id) != 0) {
                item.menu = new QMenu(parentMenu);
                parentMenu->addMenu(item.menu);
                item.action = item.menu->menuAction();
            } else if (IsSeparator(form)) {
                item.action = parentMenu->addSeparator();
            } else {
                item.action = new QAction(parentMenu);
                parentMenu->addAction(item.action);
            }
            Get(form.parent).children.push_back(form.id);
        }
        item.action->setObjectName(ComponentName(form.id));
        if (item.menu != nullptr) item.menu->setObjectName(ComponentName(form.id));
        if (form.autoCheck) {
            item.action->setCheckable(true);
            item.action->setChecked(form.checked);
        } else {
            item.checked = form.checked;
        }
        if (form.radioGroup != 0) {
            QActionGroup*& group = groups_[form.radioGroup];
            if (group == nullptr) {
                group = new QActionGroup(this);
                // Choosing the marked item unmarks it, as the form's menus do.
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            group->addAction(item.action);
        }
        item.action->setEnabled(form.enabled);
        items_.emplace(form.id, std::move(item));
        ShowCaption(Get(form.id));
        Connect(form.id);
    }
}

QtMenus::Item& QtMenus::Get(Cid item) { return items_.at(item); }
const QtMenus::Item& QtMenus::Get(Cid item) const { return items_.at(item); }
QAction* QtMenus::Action(Cid item) const { return Get(item).action; }
QMenu* QtMenus::Submenu(Cid item) const { return Get(item).menu; }

void QtMenus::Connect(Cid id) {
    Item& item = Get(id);
    if (item.menu != nullptr)
        connect(item.menu, &QMenu::aboutToShow, this, [this, id] { route_(id); });
    else
        connect(item.action, &QAction::triggered, this, [this, id] { route_(id); });
}

void QtMenus::ShowCaption(Item& item) {
    // A separator with text would show as a titled section.
    if (item.action->isSeparator()) return;
    // The key is shown after a tab; the dispatch of keys is the window's own.
    QString text = ToQString(item.caption);
    if (!item.shortcut.empty()) text += QLatin1Char('\t') + ToQString(item.shortcut);
    if (item.menu != nullptr) item.menu->setTitle(text);
    else item.action->setText(text);
}

QMenu* QtMenus::EnsureSubmenu(Cid id) {
    Item& item = Get(id);
    if (item.menu == nullptr) {
        item.menu = new QMenu(bar_);
        item.action->setMenu(item.menu);
        ShowCaption(item);
        connect(item.menu, &QMenu::aboutToShow, this, [this, id] { route_(id); });
    }
    return item.menu;
}

bool QtMenus::Enabled(Cid item) const { return Get(item).action->isEnabled(); }
void QtMenus::SetEnabled(Cid item, bool enabled) { Get(item).action->setEnabled(enabled); }

bool QtMenus::Checked(Cid id) const {
    const Item& item = Get(id);
    return item.action->isCheckable() ? item.action->isChecked() : item.checked;
}

void QtMenus::SetChecked(Cid id, bool checked) {
    Item& item = Get(id);
    if (item.action->isCheckable()) item.action->setChecked(checked);  // the group unmarks the others
    else item.checked = checked;
}

std::string QtMenus::Caption(Cid item) const { return Get(item).caption; }

void QtMenus::SetCaption(Cid id, std::string_view caption) {
    Item& item = Get(id);
    item.caption = caption;
    ShowCaption(item);
}

void QtMenus::SetVisible(Cid item, bool visible) { Get(item).action->setVisible(visible); }
std::string QtMenus::Hint(Cid item) const { return Get(item).hint; }
void QtMenus::SetHint(Cid item, std::string_view hint) { Get(item).hint = hint; }

Cid QtMenus::Create(Cid owner) {
    const Cid id = static_cast<Cid>(nextGenerated_++);
    Item item;
    QObject* parent = Get(owner).menu != nullptr ? static_cast<QObject*>(Get(owner).menu) : Get(owner).action;
    item.action = new QAction(parent);
    items_.emplace(id, std::move(item));
    Connect(id);
    return id;
}

void QtMenus::Bind(Cid item, MenuClickHandler handler) { Get(item).onClick = std::move(handler); }

void QtMenus::Add(Cid parent, Cid id) {
    QMenu* menu = EnsureSubmenu(parent);
    Item& item = Get(id);
    menu->addAction(item.action);
    item.parent = parent;
    Get(parent).children.push_back(id);
}

int QtMenus::Count(Cid parent) const { return static_cast<int>(Get(parent).children.size()); }
Cid QtMenus::At(Cid parent, int index) const { return Get(parent).children.at(static_cast<size_t>(index)); }

void QtMenus::Remove(Cid parent, Cid id) {
    Item& owner = Get(parent);
    Item& item = Get(id);
    if (owner.menu != nullptr) owner.menu->removeAction(item.action);
    owner.children.erase(std::remove(owner.children.begin(), owner.children.end(), id), owner.children.end());
    item.parent = Cid::None;
}

void QtMenus::Free(Cid id) {
    Item& item = Get(id);
    if (item.parent != Cid::None) Remove(item.parent, id);
    for (Cid child : std::vector<Cid>(item.children)) Free(child);
    QAction* action = Get(id).action;
    QMenu* menu = Get(id).menu;
    items_.erase(id);
    // Later: the item may be the one whose signal is being delivered.
    if (menu != nullptr) menu->deleteLater();
    if (menu == nullptr || action != menu->menuAction()) action->deleteLater();
}

void QtMenus::CallHandler(Cid id) const {
    // A copy: the handler may free menu items, its own among them.
    const MenuClickHandler handler = Get(id).onClick;
    if (handler) handler(id);
}

void QtMenus::Choose(Cid item) { Get(item).action->trigger(); }

std::vector<Cid> QtMenus::PathTo(Cid item) const {
    std::vector<Cid> path;
    for (Cid id = item; id != Cid::None && id != Cid::KVMainMenu; id = Get(id).parent) path.push_back(id);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace korvel::app
