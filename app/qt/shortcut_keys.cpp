// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/shortcut_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

#include "app/logic/Korvel2_form.h"

namespace korvel::app {

ShortcutKeys::ShortcutKeys(QWidget* window, std::function<void(Cid)> pressed) : QObject(window), window_(window) {
    for (const MenuItemForm& item : MenuForm()) {
        if (item.shortcut == nullptr) continue;
        const QKeySequence keys =
            QKeySequence::fromString(QString::fromLatin1(item.shortcut), QKeySequence::PortableText);
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QString::fromLatin1(ComponentName(item.id)));
        const Cid id = item.id;
        connect(shortcut, &QShortcut::activated, this, [pressed, id] { pressed(id); });
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [pressed, id] { pressed(id); });
        keys_.push_back(keys[0]);
    }
    qApp->installEventFilter(this);
}

bool ShortcutKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    if (std::find(keys_.begin(), keys_.end(), pressed) == keys_.end()) return false;
    // Not accepted and not delivered: the shortcut map gets the key.
    key->ignore();
    return true;
}

}  // namespace korvel::app
