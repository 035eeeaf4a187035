// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window on Qt Widgets: builds the form's controls and routes every
// event to the handler the form names, each as the application's message loop
// would run it (an exception that escapes becomes an error box).
#include <QMainWindow>

#include <functional>
#include <memory>

#include "app/logic/Korvel2.h"
#include "app/logic/menu_model.h"

class QLineEdit;
class QKeyEvent;

namespace korvel::app {

class QtMenus;
class QtUi;
struct QtWidgets;

class KorvelWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the form and runs its creation handler; an exception from that
    // handler leaves the constructor, for the program's entry to report.
    explicit KorvelWindow(QWidget* parent = nullptr);
    // Runs the destruction handler, which closes a connected device.
    ~KorvelWindow() override;

    TKorvelClass& Form() { return *form_; }
    UserInterface& Ui();
    QtMenus& Menus() { return *menus_; }

    // Runs `handler`; an exception that escapes it is shown in an error box
    // and the window goes on. False when that happened.
    bool Invoke(const std::function<void()>& handler);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fill in the widgets they make.
    void BuildControls(QtWidgets& widgets);
    void BuildStatusBar(QtWidgets& widgets);
    void ShowError(const QString& message);

    MenuModel menuModel_;
    QtMenus* menus_ = nullptr;
    QLineEdit* edit_ = nullptr;
    std::unique_ptr<QtUi> ui_;
    std::unique_ptr<TKorvelClass> form_;
};

// The key code that the edit's key handler is given: the form's virtual keys
// for the keys it names (Enter is 13), the toolkit's own code for the others.
int VirtualKeyOf(const QKeyEvent& event);

}  // namespace korvel::app
