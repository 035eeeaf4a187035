// SPDX-License-Identifier: GPL-3.0-or-later
// app_screenshots: not a test. Shows the real window with the simulated board
// attached and saves a picture of each state worth checking by eye: the idle
// window, every menu open, the About box, the connected window and the close
// question during an operation. Run under an X server (xvfb-run), with the
// folder for the pictures as the argument.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <functional>

#include "app/logic/Korvel2.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_menus.h"
#include "device/registry.h"
#include "sim/backend/sim_backend.h"

using korvel::app::Cid;
using korvel::app::KorvelWindow;

namespace {

QString g_folder;

void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void Shoot(const QString& name) {
    Settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(g_folder + '/' + name + ".png");
}

void OpenMenu(KorvelWindow& window, Cid top, std::initializer_list<Cid> path = {}) {
    QMenu* menu = window.Menus().Submenu(top);
    window.menuBar()->setActiveAction(menu->menuAction());
    Settle();
    for (Cid item : path) {
        menu->setActiveAction(window.Menus().Action(item));
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &right);
        Settle();
        menu = window.Menus().Submenu(item);
    }
}

void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        Settle();
    }
}

// Shoots the modal box that `open` brings up, then dismisses it.
void ShootBox(const QString& name, const std::function<void()>& open) {
    QTimer::singleShot(300, [name] {
        Shoot(name);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    open();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(g_folder);
    const auto enabled = korvel::sim::EnableSimulator({});

    KorvelWindow window;
    if (enabled) window.Form().SetSimulator(enabled.value().controls);
    window.show();
    Shoot(QStringLiteral("01-idle"));

    struct MenuShot {
        const char* name;
        Cid top;
        std::initializer_list<Cid> path;
    };
    const MenuShot menus[] = {
        {"02-connection-devices", Cid::MenuItemConnection, {Cid::MenuItemConnectionConnect}},
        {"03-connection-speeds", Cid::MenuItemConnection, {Cid::MenuItemConnectionUARTSpeed}},
        {"04-operations", Cid::MenuItemOperations, {}},
        {"05-terminal-mode", Cid::MenuItemTerminal, {Cid::MenuItemTerminalMode}},
        {"06-terminal-charset", Cid::MenuItemTerminal, {Cid::MenuItemTerminalCharset}},
        {"07-help", Cid::MenuItemHelp, {}},
    };
    for (const MenuShot& shot : menus) {
        OpenMenu(window, shot.top, shot.path);
        Shoot(QString::fromLatin1(shot.name));
        CloseMenus();
    }

    ShootBox(QStringLiteral("08-about"), [&] { window.Form().N15Click(Cid::N15); });

    window.Form().MenuItemConnectionClick(Cid::MenuItemConnection);
    window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
    Shoot(QStringLiteral("09-connected"));
    OpenMenu(window, Cid::MenuItemOperations);
    Shoot(QStringLiteral("10-operations-connected"));
    CloseMenus();

    window.Ui().SetControlVisible(Cid::ProgressBarFlash, true);
    window.Ui().SetControlVisible(Cid::ButtonCancelFlashing, true);
    window.Ui().SetProgressMaximum(10);
    window.Ui().SetProgressPosition(4);
    window.Ui().SetPanelText(2, "Прошивка... 4 из 10 (40%)");
    ShootBox(QStringLiteral("11-close-question"), [&] { window.close(); });
    window.Ui().SetControlVisible(Cid::ProgressBarFlash, false);
    return 0;
}
