// SPDX-License-Identifier: GPL-3.0-or-later
// korvel: the main window. --simulator (or KORVEL_SIMULATOR=1) adds the
// virtual board to the device menu.
#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/qt/app_icon.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_settings.h"
#include "app/qt/qt_translation.h"
#include "app/window_start.h"

int main(int argc, char* argv[]) {
    // Answered before Qt looks for a display, so they work over SSH and in scripts.
    if (const auto answered = korvel::app::AnswerWithoutWindow(
            argc, argv, korvel::app::WindowToolkit::Qt,
            [](bool error, const std::string& text) { std::fputs(text.c_str(), error ? stderr : stdout); }))
        return *answered;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QApplication::setWindowIcon(korvel::app::AppIcon());
    korvel::app::KeepQtSettingsForThisRun();
    // A file that outgrows the user's size limit fails its write, which is
    // reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    korvel::app::InstallQtRussian(application);
    korvel::app::WindowHooks hooks;
    hooks.run = [](std::shared_ptr<korvel::sim::SimControls> simulator, const std::string& simulatorError) {
        korvel::app::KorvelWindow window;
        window.Form().SetSimulator(std::move(simulator));
        if (!simulatorError.empty()) window.Form().LogMessage(simulatorError);
        window.show();
        QApplication::exec();
    };
    hooks.warning = [](const std::string& text) {
        QMessageBox::warning(nullptr, QStringLiteral("Korvel"), QString::fromUtf8(text.c_str()));
    };
    hooks.fatal = [](const std::string& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvel"), QString::fromUtf8(text.c_str()),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    return korvel::app::RunWindow(argc, argv, hooks);
}
