// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While the window is locked for an operation, the keys that take the
// keyboard into the menu bar (Alt alone, F10, Alt with a menu's letter) do not
// reach it: the menus cannot be used then, and a menu bar holding the focus
// would keep the user's next keys from the window. Alt+F4 is left to the
// shortcuts: under the locked "Подключение" it does nothing.
#include <QObject>

#include <functional>

class QWidget;

namespace korvel::app {

class MenuBarLock : public QObject {
    Q_OBJECT

public:
    // `locked` tells whether `window` is locked at the moment of a key.
    MenuBarLock(QWidget* window, std::function<bool()> locked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool()> locked_;
};

}  // namespace korvel::app
