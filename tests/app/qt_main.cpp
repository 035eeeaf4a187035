// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/qt/qt_settings.h"
#include "app/qt/qt_translation.h"

int main(int argc, char** argv) {
    // Real widgets without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A user's settings folder of the tests' own, which they can look into.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // And a data folder, where the virtual board keeps the user's memory.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    korvel::app::KeepQtSettingsForThisRun();
    // As the program starts: Qt's own texts in Russian.
    korvel::app::InstallQtRussian(app);
    // The tests close windows; the run goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
