// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/qt_settings.h"

#include <QSettings>
#include <QTemporaryDir>

namespace korvel::app {

void KeepQtSettingsForThisRun() {
    // Lives until the program's static objects go, and takes its files along.
    static QTemporaryDir folder;
    // Without one, a path that is no folder: nothing is written, nothing read back.
    const QString path = folder.isValid() ? folder.path() : QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, path);
}

}  // namespace korvel::app
