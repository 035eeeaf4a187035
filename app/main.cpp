// korvel: the main window. --simulator (or KORVEL_SIMULATOR=1) adds the
// virtual board to the device menu.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <string>

#include "qt/app_icon.h"
#include "qt/main_window.h"
#include "registry.h"
#include "rfc2217.h"
#include "serial_backend.h"
#include "sim_backend.h"

namespace {

void ShowFatal(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvel"), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QApplication::setWindowIcon(korvel::app::AppIcon());
    try {
        korvel::device::InstallBackend(korvel::device::MakeRfc2217Backend());
        korvel::device::InstallBackend(korvel::device::MakeSerialBackend());
        if (const auto simulator = korvel::device::SimulatorFromCommandLine(argc, argv)) {
            std::string error;
            if (!korvel::device::EnableSimulator(*simulator, &error))
                QMessageBox::warning(nullptr, QStringLiteral("Korvel"), QString::fromUtf8(error.c_str()));
        }
        korvel::app::KorvelWindow window;
        window.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        ShowFatal(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowFatal(QString());
    }
    korvel::device::DisableSimulator();
    return 0;
}
