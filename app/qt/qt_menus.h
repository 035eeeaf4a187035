#pragma once
// The window's menus as Qt actions: the named items of the form and the items
// generated at run time, each addressed by its Cid. Opening a menu runs its
// item's click handler before it shows; choosing an item flips the mark of an
// auto-check item (radio groups may end with none marked) and then runs its
// handler. Both go through `route`, which guards the handler.
#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logic/ui.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace korvel::app {

class QtMenus : public QObject {
    Q_OBJECT

public:
    using Route = std::function<void(Cid)>;
    QtMenus(QMenuBar* bar, Route route);

    bool Enabled(Cid item) const;
    void SetEnabled(Cid item, bool enabled);
    bool Checked(Cid item) const;
    void SetChecked(Cid item, bool checked);
    std::string Caption(Cid item) const;
    void SetCaption(Cid item, std::string_view caption);
    void SetVisible(Cid item, bool visible);
    std::string Hint(Cid item) const;
    void SetHint(Cid item, std::string_view hint);
    Cid Create(Cid owner);
    void Bind(Cid item, MenuClickHandler handler);
    void Add(Cid parent, Cid item);
    int Count(Cid parent) const;
    Cid At(Cid parent, int index) const;
    void Remove(Cid parent, Cid item);
    void Free(Cid item);

    // The item's own click handler, unguarded (the caller guards).
    void CallHandler(Cid item) const;
    // Chooses the item as a click in its menu would: mark flip, then handler.
    void Choose(Cid item);
    // From the top-level menu down to the item.
    std::vector<Cid> PathTo(Cid item) const;
    QAction* Action(Cid item) const;
    QMenu* Submenu(Cid item) const;

private:
    struct Item {
        QAction* action = nullptr;
        QMenu* menu = nullptr;  // for items that hold a submenu
        std::string caption;
        std::string hint;
        std::string shortcut;
        bool checked = false;  // the mark of an item that cannot show one
        Cid parent = Cid::None;
        std::vector<Cid> children;
        MenuClickHandler onClick;
    };

    Item& Get(Cid item);
    const Item& Get(Cid item) const;
    QMenu* EnsureSubmenu(Cid item);
    void ShowCaption(Item& item);
    void Connect(Cid id);

    QMenuBar* bar_;
    Route route_;
    std::map<Cid, Item> items_;
    std::map<int, QActionGroup*> groups_;
    int nextGenerated_ = static_cast<int>(Cid::FirstGenerated);
};

}  // namespace korvel::app
