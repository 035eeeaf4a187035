// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The form's shortcut keys, dispatched by the window itself rather than by
// Qt's actions: a key acts only while its item and the menus above it are
// enabled, runs the enclosing menus' handlers first, and is taken even when it
// does nothing. The text widgets of the window must not keep a key that the
// form uses for themselves (a line edit takes Ctrl+E on X11, for instance).
#include <QKeyCombination>
#include <QObject>

#include <functional>
#include <vector>

#include "app/logic/components.h"

class QWidget;

namespace korvel::app {

class ShortcutKeys : public QObject {
    Q_OBJECT

public:
    // `pressed` runs with the item whose key was pressed in `window`.
    ShortcutKeys(QWidget* window, std::function<void(Cid)> pressed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::vector<QKeyCombination> keys_;
};

}  // namespace korvel::app
