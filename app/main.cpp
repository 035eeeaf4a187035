// SPDX-License-Identifier: GPL-3.0-or-later
// korvel: the main window. --simulator (or KORVEL_SIMULATOR=1) adds the
// virtual board to the device menu.
#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "app/command_line.h"
#include "app/qt/app_icon.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_settings.h"
#include "app/qt/qt_translation.h"
#include "device/registry.h"
#include "ports/port_backends.h"
#include "sim/device/sim_backend.h"
#include "text/version.h"

namespace {

void ShowFatal(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvel"), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before Qt looks for a display, so they work over SSH and in scripts.
    switch (const auto choice = korvel::app::ChooseLaunch(argc, argv); choice.launch) {
        case korvel::app::Launch::Help:
            std::fputs(korvel::app::WindowHelp(korvel::app::WindowToolkit::Qt).c_str(), stdout);
            return 0;
        case korvel::app::Launch::Version: std::fputs(korvel::text::VersionText("korvel").c_str(), stdout); return 0;
        case korvel::app::Launch::UsageError:
            std::fprintf(stderr, "korvel: %s\nПодробнее: korvel --help\n", choice.error.c_str());
            return 2;
        case korvel::app::Launch::Window: break;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QApplication::setWindowIcon(korvel::app::AppIcon());
    korvel::app::KeepQtSettingsForThisRun();
    int status = 0;
    // A file that outgrows the user's size limit fails its write, which is
    // reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    korvel::app::InstallQtRussian(application);
    try {
        korvel::ports::InstallPortBackends();
        // A flash file that cannot be used leaves the virtual board out; the log says why.
        std::string simulatorError;
        if (const auto simulator = korvel::device::SimulatorFromCommandLine(argc, argv))
            simulatorError = korvel::device::EnableSimulator(*simulator).error();
        {
            korvel::app::KorvelWindow window;
            if (!simulatorError.empty()) window.Form().LogMessage(simulatorError);
            window.show();
            QApplication::exec();
        }
        // The window has closed the device, which saved the virtual board's
        // flash; its log is gone, so a failure of that save gets a box.
        if (const std::string error = korvel::device::TakeSimulatorFlashError(); !error.empty())
            QMessageBox::warning(nullptr, QStringLiteral("Korvel"), QString::fromUtf8(error.c_str()));
    } catch (const std::exception& e) {
        ShowFatal(QString::fromUtf8(e.what()));
        status = 1;
    } catch (...) {
        ShowFatal(QString());
        status = 1;
    }
    korvel::device::DisableSimulator();
    return status;
}
