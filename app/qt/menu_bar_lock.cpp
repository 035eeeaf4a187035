// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/menu_bar_lock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace korvel::app {

MenuBarLock::MenuBarLock(QWidget* window, std::function<bool()> locked)
    : QObject(window), window_(window), locked_(std::move(locked)) {
    // Before the menu bar's own filter, which watches the window for Alt.
    qApp->installEventFilter(this);
}

bool MenuBarLock::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_ || !locked_()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool alt = key->modifiers().testFlag(Qt::AltModifier);
    const bool menuKey = key->key() == Qt::Key_Alt || key->key() == Qt::Key_F10 || (alt && key->key() != Qt::Key_F4);
    if (!menuKey) return false;
    // Accepted as an override, the key is no shortcut: no menu's letter.
    event->accept();
    return true;
}

}  // namespace korvel::app
