// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt binding with real widgets: menus, shortcuts, the close question and
// exceptions, as the user meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "app/qt/main_window.h"
#include "app/qt/qt_menus.h"
#include "device/registry.h"
#include "platform/guide_place.h"
#include "platform/path.h"
#include "tests/support/double_backend.h"
#include "tests/support/temp_dir.h"
#include "text/cp1251.h"

// Takes the file URLs that QDesktopServices would hand to the system, for as
// long as it lives, so that no browser starts. (Outside any namespace, for moc.)
class FileUrlRecorder : public QObject {
    Q_OBJECT

public:
    FileUrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~FileUrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

namespace korvel::app {
namespace {

using korvel::device::testing::DoubleBackend;

// Answers the next message box with `button` once it is up, and keeps its text.
class BoxAnswer : public QObject {
public:
    explicit BoxAnswer(QMessageBox::StandardButton button) : button_(button) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            timer_.stop();
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            if (QPushButton* preset = box->defaultButton()) defaultButton = preset->text();
            box->button(button_)->click();
        });
        timer_.start();
    }
    bool Answered() const { return !timer_.isActive(); }

    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The button that Enter or Space would press.
    QString defaultButton;

private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
};

// Claims every key for itself, as a line edit does with Ctrl+E on X11.
// Counts the presses of L that reach it.
class GreedyWidget : public QWidget {
public:
    using QWidget::QWidget;
    int letters = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_L) ++letters;
        return QWidget::event(event);
    }
};

class QtWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<KorvelWindow>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    }

    QAction* Action(Cid id) { return window->findChild<QAction*>(ComponentName(id)); }
    QMenu* Menu(Cid id) { return window->findChild<QMenu*>(ComponentName(id)); }
    QString Panel(int index) {
        return window->statusBar()->findChild<QLabel*>(QStringLiteral("Panel%1").arg(index))->text();
    }
    // What a menu shows: "&&" reads as '&', a single '&' marks the access key.
    static QString Shown(const QString& text) {
        QString shown;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
            shown += text[i];
        }
        return shown;
    }
    QStringList Captions(QMenu* menu) {
        QStringList captions;
        for (QAction* action : menu->actions()) captions << Shown(action->text());
        return captions;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers, QWidget* target = nullptr) {
        QTest::keyClick(target != nullptr ? target : window.get(), Qt::Key(key), modifiers);
    }

    std::shared_ptr<DoubleBackend> backend = std::make_shared<DoubleBackend>();
    korvel::device::ScopedBackend installed{backend};
    std::unique_ptr<KorvelWindow> window;
};

TEST_F(QtWindow, FormsTextsAndPlaces) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvel 2.0"));
    EXPECT_EQ(window->centralWidget()->height() + window->statusBar()->height(), 482);
    EXPECT_EQ(window->width(), 642);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Panel(0), QStringLiteral("Нет подключения"));
    EXPECT_EQ(Panel(1), QStringLiteral("Скорость: 9600 бит/с"));
    EXPECT_EQ(Panel(2), QString());
    QStringList tops;
    for (QAction* action : window->menuBar()->actions()) tops << action->text();
    // Alt and the marked letter open a menu, as in the Win32 window.
    EXPECT_EQ(tops, (QStringList{"&Подключение", "&Операции", "&Терминал", "По&мощь"}));
    EXPECT_EQ(Captions(Menu(Cid::MenuItemTerminal)),
              (QStringList{"Режим", "Кодировка", "Конец строки", "", "Автоскроллинг\tCtrl+L", "Метки времени",
                           "Очистить\tCtrl+Q", "Сохранить\tCtrl+S", "", "Записывать в файл...", "Отправить файл..."}));
    EXPECT_EQ(Captions(Menu(Cid::MenuItemTerminalLineEnd)), (QStringList{"LF", "CR", "CR+LF", "Нет"}));
    EXPECT_TRUE(Action(Cid::MenuItemTerminalLineEndLF)->isChecked());
    EXPECT_EQ(Action(Cid::MenuItemConnectionExit)->text(), QStringLiteral("&Выход\tAlt+F4"));
    // The network port's item joins the connect items; it is there from the start.
    EXPECT_EQ(Captions(Menu(Cid::MenuItemConnection)),
              (QStringList{"Подключиться", "Подключиться к сетевому порту...", "Отключиться",
                           "Переподключаться автоматически", "Панель виртуального стенда...", "Отладка...", "",
                           "Скорость UART, бит/с", "", "Выход\tAlt+F4"}));
    EXPECT_TRUE(Action(Cid::MenuItemConnectionNetwork)->isEnabled());
    EXPECT_EQ(Captions(Menu(Cid::MenuItemOperations)),
              (QStringList{"Сброс\tCtrl+R", "Очистка FLASH\tCtrl+E", "Прошивка\tCtrl+F", "Быстрая прошивка"}));
    QAction* fast = Action(Cid::MenuItemOperationFastFlash);
    EXPECT_TRUE(fast->isCheckable());
    EXPECT_FALSE(fast->isChecked());
    fast->trigger();
    EXPECT_TRUE(window->Ui().MenuChecked(Cid::MenuItemOperationFastFlash));
    auto* send = window->findChild<QPushButton*>("ButtonSerialSend");
    EXPECT_EQ(send->text(), QStringLiteral("Отправить"));
    EXPECT_FALSE(send->isEnabled());
    auto* cancel = window->findChild<QPushButton*>("ButtonCancelFlashing");
    EXPECT_EQ(cancel->toolTip(), QStringLiteral("Прервать прошивку"));
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_EQ(cancel->geometry(), QRect(268, 284, 61, 21));
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(QtWindow, AltAndAMenusMarkedLetterOpenIt) {
    struct Case {
        char16_t letter;  // upper case, as a key names it
        Cid menu;
    };
    const Case cases[] = {{u'Т', Cid::MenuItemTerminal}, {u'М', Cid::MenuItemHelp}, {u'О', Cid::MenuItemOperations}};
    for (const Case& c : cases) {
        QMenu* menu = Menu(c.menu);
        QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key(c.letter), QString(QChar(c.letter)).toLower(),
                            Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << ComponentName(c.menu);
        menu->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
    }
}

TEST_F(QtWindow, TheGuideItemFollowsAboutAndOpensTheGuideFound) {
    EXPECT_EQ(Captions(Menu(Cid::MenuItemHelp)),
              (QStringList{"О программе\tF1", "Руководство пользователя\tShift+F1"}));
    test_support::TempDir dir("korvel-guide-");
    const std::filesystem::path guide = dir.Path() / "Руководство" / "index.html";
    std::filesystem::create_directories(guide.parent_path());
    std::ofstream(guide) << "<!DOCTYPE html>\n";
    window->Form().FindGuide = [&] { return platform::FindGuideAmong({dir.Path() / "missing.html", guide}); };
    ::FileUrlRecorder system;
    Action(Cid::MenuItemHelpGuide)->trigger();
    ASSERT_EQ(system.opened.size(), 1);
    EXPECT_EQ(system.opened[0].toLocalFile().toStdString(), platform::PathToUtf8(guide));
}

TEST_F(QtWindow, OpeningTheConnectionMenuRebuildsTheDevicesBeforeItShows) {
    backend->AddDevice("A1", korvel::text::Utf8ToCp1251("Стенд №1"));
    QMenu* devices = Menu(Cid::MenuItemConnectionConnect);
    ASSERT_EQ(Captions(devices), QStringList{"Нет стендов"});

    // What the submenu holds at the moment the menu is about to show.
    QStringList seen;
    QObject::connect(Menu(Cid::MenuItemConnection), &QMenu::aboutToShow,
                     [&] { seen = Captions(Menu(Cid::MenuItemConnectionConnect)); });
    window->menuBar()->setActiveAction(Menu(Cid::MenuItemConnection)->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menu(Cid::MenuItemConnection)->isVisible(); }, 10000));
    EXPECT_EQ(seen, QStringList{"Стенд №1"});
    EXPECT_TRUE(Menu(Cid::MenuItemConnectionConnect)->menuAction()->isEnabled());

    // Choosing the device connects to it.
    Menu(Cid::MenuItemConnectionConnect)->actions().constFirst()->trigger();
    Menu(Cid::MenuItemConnection)->close();
    EXPECT_EQ(Panel(0), QStringLiteral("Подключено: Стенд №1"));
    EXPECT_TRUE(Action(Cid::MenuItemConnectionDisconnect)->isEnabled());
    EXPECT_NE(window->Form().Device, nullptr);
}

TEST_F(QtWindow, AConnectionPanelTextItCutsIsShownWholeInItsTooltip) {
    const QString name = "Стенд кафедры автоматики, аудитория 412, рабочее место 7";
    backend->AddDevice("A1", korvel::text::Utf8ToCp1251(name.toStdString()));
    auto* panel = window->statusBar()->findChild<QLabel*>(QStringLiteral("Panel0"));
    EXPECT_EQ(panel->toolTip(), QString());
    window->Form().MenuItemConnectionClick(Cid::MenuItemConnection);
    Menu(Cid::MenuItemConnectionConnect)->actions().constFirst()->trigger();
    ASSERT_EQ(Panel(0), "Подключено: " + name);
    EXPECT_EQ(panel->toolTip(), "Подключено: " + name);
    Action(Cid::MenuItemConnectionDisconnect)->trigger();
    EXPECT_EQ(Panel(0), QStringLiteral("Нет подключения"));
    EXPECT_EQ(panel->toolTip(), QString());  // it fits
}

// The save dialog as the user meets it, twice: its columns fit, and nothing
// of it is kept in Qt's own settings for the next run.
TEST_F(QtWindow, FileDialogsShowTheirColumnsWholeAndLeaveNoSettingsBehind) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());  // the test program's own
    for (int run = 0; run < 2; ++run) {
        int columns = -1, room = -1;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            timer.stop();
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (view != nullptr) {
                columns = view->header()->length();
                room = view->viewport()->width();
            }
            dialog->reject();
        });
        timer.start(10);
        Action(Cid::MenuItemTerminalSave)->trigger();
        ASSERT_FALSE(timer.isActive());
        EXPECT_GT(columns, 0);
        EXPECT_LE(columns, room) << "the columns are cut";
    }
    EXPECT_EQ(QDir(config).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList()) << config.toStdString();
}

TEST_F(QtWindow, ClickingTheMarkedRadioItemLeavesItsGroupUnmarked) {
    QMenu* modes = Menu(Cid::MenuItemTerminalMode);
    QAction* text = Action(Cid::MenuItemTerminalModeText);
    QAction* binary = Action(Cid::MenuItemTerminalModeBinary);
    auto click = [&](QAction* action) {
        modes->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modes, 20000));
        QTest::mouseClick(modes, Qt::LeftButton, {}, modes->actionGeometry(action).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !modes->isVisible(); }, 10000));
    };
    click(text);
    EXPECT_FALSE(text->isChecked());
    EXPECT_FALSE(binary->isChecked());
    click(binary);
    EXPECT_FALSE(text->isChecked());
    EXPECT_TRUE(binary->isChecked());

    // The speed items: the marked one chosen again is unmarked and applied again.
    window->Ui().SetPanelText(1, "-");
    Action(Cid::N96001)->trigger();
    for (QAction* action : Menu(Cid::MenuItemConnectionUARTSpeed)->actions()) EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(Panel(1), QStringLiteral("Скорость: 9600 бит/с"));
    Action(Cid::N192001)->trigger();
    EXPECT_TRUE(Action(Cid::N192001)->isChecked());
    EXPECT_EQ(window->Form().BaudRate, 19200);
}

TEST_F(QtWindow, ShortcutsActOnlyUnderEnabledMenusAndOpenThemFirst) {
    QAction* autoScroll = Action(Cid::MenuItemTerminalAutoScroll);
    ASSERT_TRUE(autoScroll->isChecked());
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(autoScroll->isChecked());

    // A disabled menu above the item: the key is taken and does nothing.
    window->Ui().SetMenuEnabled(Cid::MenuItemTerminal, false);
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(autoScroll->isChecked());
    window->Ui().SetMenuEnabled(Cid::MenuItemTerminal, true);
    // A focused widget of the window that claims the key does not get it.
    auto* greedy = new GreedyWidget(window->centralWidget());
    greedy->setFocusPolicy(Qt::StrongFocus);
    greedy->show();
    greedy->setFocus();
    Key(Qt::Key_L, Qt::ControlModifier, greedy);
    EXPECT_TRUE(autoScroll->isChecked());
    EXPECT_EQ(greedy->letters, 0);
    delete greedy;

    // Alt+F4 under a disabled "Подключение": nothing, not even its handler.
    window->Ui().SetMenuEnabled(Cid::MenuItemConnection, false);
    Key(Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Captions(Menu(Cid::MenuItemConnectionConnect)), QStringList{"Нет стендов"});

    // Enabled: the menu's handler rebuilds the device list, then Exit closes.
    window->Ui().SetMenuEnabled(Cid::MenuItemConnection, true);
    Key(Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(Captions(Menu(Cid::MenuItemConnectionConnect)).isEmpty());
    EXPECT_EQ(Panel(0), QStringLiteral("Не найдены устройства"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtWindow, CloseAsksOnlyDuringAnOperationAndKeepsTheWindowForTheRunningHandler) {
    // During an operation the handler pumps messages; the close box is used then.
    window->Ui().SetControlVisible(Cid::ProgressBarFlash, true);
    auto closeWhilePumping = [&](QMessageBox::StandardButton answer) {
        BoxAnswer box(answer);
        bool formAliveAfterPump = false;
        window->Invoke([&] {
            QTimer::singleShot(0, window.get(), &QWidget::close);
            EXPECT_TRUE(QTest::qWaitFor([&] { return box.Answered(); }, 10000));
            window->Ui().ProcessMessages();
            // Still inside the handler: the window and its logic are intact.
            window->Ui().SetPanelText(2, "после");
            formAliveAfterPump = true;
        });
        EXPECT_TRUE(formAliveAfterPump);
        EXPECT_EQ(box.title, QStringLiteral("Внимание!"));
        EXPECT_EQ(box.text, QStringLiteral("Завершение работы программы прервёт прошивку контроллера. Продолжить?"));
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.defaultButton, QStringLiteral("Нет"));
    };

    closeWhilePumping(QMessageBox::No);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Form().AbortRequested);

    closeWhilePumping(QMessageBox::Yes);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Form().AbortRequested);
    EXPECT_EQ(Panel(2), QStringLiteral("после"));
}

TEST_F(QtWindow, DuringAnOperationNoKeyEntersTheMenuBarAndAltF4DoesNothing) {
    // Alt alone, F10, Alt and a menu's letter, each pressed where the focus is.
    const auto menuKeys = [&] {
        QStringList entered;
        const struct {
            const char* name;
            std::function<void(QWidget*)> press;
        } keys[] = {
            {"Alt",
             [](QWidget* w) {
                 QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
                 QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier);
             }},
            {"F10", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10); }},
            {"Alt+Т",
             [](QWidget* w) {
                 QTest::sendKeyEvent(QTest::Click, w, Qt::Key(u'Т'), QStringLiteral("т"), Qt::AltModifier);
             }},
        };
        for (const auto& key : keys) {
            QWidget* focus = QApplication::focusWidget();
            key.press(focus != nullptr ? focus : window.get());
            const auto inMenu = [&] {
                return window->menuBar()->activeAction() != nullptr || QApplication::focusWidget() != focus ||
                       QApplication::activePopupWidget() != nullptr;
            };
            // A menu opens a moment after its key.
            if (!QTest::qWaitFor(inMenu, 500)) continue;
            entered << QString::fromUtf8(key.name);
            // Back out of the menu bar for the next key.
            while (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                QApplication::processEvents();
            }
            if (window->menuBar()->activeAction() != nullptr) QTest::keyClick(window->menuBar(), Qt::Key_Escape);
            if (focus != nullptr) focus->setFocus();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !inMenu(); }, 5000)) << key.name;
        }
        return entered;
    };
    window->findChild<QWidget*>(ComponentName(Cid::MemoLog))->setFocus();
    // Locked as an operation locks it: the menus disabled, the progress shown.
    for (Cid top : {Cid::MenuItemConnection, Cid::MenuItemOperations, Cid::MenuItemTerminal, Cid::MenuItemHelp})
        window->Ui().SetMenuEnabled(top, false);
    window->Ui().SetControlVisible(Cid::ProgressBarFlash, true);
    EXPECT_EQ(menuKeys(), QStringList{});

    // Alt+F4, the locked "Выход"'s shortcut, does nothing: no question, and
    // the window stays. A question would be a modal box run inside the key's
    // handling: answered «Нет» there, and seen as answered.
    {
        BoxAnswer box(QMessageBox::No);
        Key(Qt::Key_F4, Qt::AltModifier);
        QApplication::processEvents();
        EXPECT_FALSE(box.Answered()) << box.title.toStdString();
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Form().AbortRequested);
}

TEST_F(QtWindow, UpAndDownInTheEditRecallTheLinesSent) {
    backend->AddDevice("A1", korvel::text::Utf8ToCp1251("Стенд"));
    window->Form().ConnectDevice("A1");
    auto* edit = window->findChild<QLineEdit*>(ComponentName(Cid::EditSerialMessage));
    edit->setFocus();
    for (const char* line : {"one", "two"}) {
        QTest::keyClicks(edit, QString::fromUtf8(line));
        Key(Qt::Key_Return, Qt::NoModifier, edit);
        ASSERT_TRUE(edit->text().isEmpty());
    }
    QTest::keyClicks(edit, QStringLiteral("dr"));
    Key(Qt::Key_Up, Qt::NoModifier, edit);
    EXPECT_EQ(edit->text(), QStringLiteral("two"));
    EXPECT_EQ(edit->cursorPosition(), 3);
    Key(Qt::Key_Up, Qt::NoModifier, edit);
    EXPECT_EQ(edit->text(), QStringLiteral("one"));
    Key(Qt::Key_Down, Qt::NoModifier, edit);
    Key(Qt::Key_Down, Qt::NoModifier, edit);
    EXPECT_EQ(edit->text(), QStringLiteral("dr"));
}

TEST_F(QtWindow, IdleCloseAsksNothing) {
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtWindow, AnExceptionInAHandlerShowsAnErrorBoxAndTheWindowGoesOn) {
    window->Ui().BindMenuClick(Cid::N15, [](Cid) { throw std::runtime_error("сбой обработчика"); });
    BoxAnswer box(QMessageBox::Ok);
    Key(Qt::Key_F1, Qt::NoModifier);
    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(box.text, QStringLiteral("сбой обработчика"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);

    // The window still answers: a speed item works as before.
    Action(Cid::N1152001)->trigger();
    EXPECT_EQ(Panel(1), QStringLiteral("Скорость: 115200 бит/с"));
    BoxAnswer again(QMessageBox::Ok);
    Action(Cid::N15)->trigger();
    EXPECT_TRUE(again.Answered());
}

TEST_F(QtWindow, QtsOwnTextsAreRussian) {
    // Standard buttons keep Qt's texts (the file dialogs' overwrite question is such a box).
    QMessageBox box(QMessageBox::Question, QStringLiteral("Korvel"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window.get());
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Отмена"));
}

}  // namespace
}  // namespace korvel::app

#include "qt_window_test.moc"
