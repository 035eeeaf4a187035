// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "app/logic/Korvel2_form.h"
#include "app/qt/app_icon.h"
#include "app/qt/menu_bar_lock.h"
#include "app/qt/qt_menus.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_ui.h"
#include "app/qt/shortcut_keys.h"
#include "app/qt/terminal_view.h"

namespace korvel::app {
namespace {

// Builds the main window from Qt widgets placed by the form's tables and connects them to the form
// object's handlers. The constructor makes the widgets, hands them to the UI object, creates the
// form object on top of it, connects buttons and timer, and then runs FormCreate. Clicks, menu
// items, shortcuts, timer ticks, key presses in the edit and the close request go through Invoke,
// which shows an exception as an error box instead of letting it into Qt's event loop. The
// destructor runs FormDestroy, then releases the form object before the UI it refers to.
QFont WindowFont() {
    QFont font;
    // Where Tahoma is missing, faces of about its width come first: the form's
    // controls have fixed sizes.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Set in pixels, like the controls' places; a size in points would change with the screen's
    // DPI and outgrow them.
    font.setPixelSize(kFontPixels);
    return font;
}

QFont TerminalFont() {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    // The style hint and the fixed pitch steer font matching to another monospaced face when none
    // of the named ones is installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(kFontPixels);
    return font;
}

// Gives a new widget its name, place, hint and state from the form's row for `id`, and returns it
// so that creation and placing fit in one expression. The row must exist, as the lookup's result
// is used unchecked. The place is relative to the widget's parent, so the parent has to be the one
// the form has.
template <typename W>
W* PlaceControl(W* widget, Cid id) {
    const ControlForm* form = FindControlForm(id);
    widget->setObjectName(ComponentName(id));
    widget->setGeometry(form->place.left, form->place.top, form->place.width, form->place.height);
    if (*form->hint != '\0') widget->setToolTip(ToQString(form->hint));
    widget->setEnabled(form->enabled);
    // A child hidden explicitly stays hidden when its window is shown, so controls the form hides
    // do not appear with it.
    widget->setVisible(form->visible);
    return widget;
}

const char* Caption(Cid id) { return FindControlForm(id)->caption; }

// A group box with its caption in the top border line, as the form draws it:
// the terminal's place leaves no room for a border below the caption.
class CaptionInBorderBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // The border's top line runs through the middle of the caption's height, and the caption's
        // background is filled over it afterwards, so the drawing order matters.
        const int middle = metrics.height() / 2;
        // An etched line: dark, with a light one inside it.
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height. In a box 100 wide the dark line spans 0 to 98 and the light one 1 to 99, which
        // keeps both inside the widget.
        painter.drawRect(rect().adjusted(0, middle, -2, -2));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(rect().adjusted(1, middle + 1, -1, -1));
        const QRect caption(7, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
        painter.fillRect(caption, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter, title());
    }
};

}  // namespace

// Translates a Qt key to the virtual-key code the form's key handler takes. Qt numbers its special
// keys in a range far above the characters, hence the table; a key that is neither listed nor a
// function key keeps its Qt code.
int VirtualKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return kKeyEnter;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab: return 9;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Insert: return 45;
        case Qt::Key_Delete: return 46;
        default: break;
    }
    // Qt's function keys are consecutive, so F5 becomes 112 + 4 = 116.
    if (event.key() >= Qt::Key_F1 && event.key() <= Qt::Key_F24) return 112 + (event.key() - Qt::Key_F1);
    // Space, digits and Latin letters have the same codes in both.
    return event.key();
}

KorvelWindow::KorvelWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(ComponentName(Cid::KorvelClass));
    setWindowTitle(ToQString(kWindowCaption));
    setWindowIcon(AppIcon());
    // A fixed border with Minimize and Close, no Maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());

    QtWidgets widgets;
    widgets.window = this;
    widgets.menus = &menuModel_;
    menus_ = new QtMenus(menuBar(), menuModel_, [this](const std::function<void()>& handler) { Invoke(handler); });
    BuildControls(widgets);
    BuildStatusBar(widgets);
    new ShortcutKeys(this, [this](Cid item) { Invoke([this, item] { menuModel_.RunShortcut(item); }); });
    // Copied out now because `widgets` is moved into the UI object below and must not be read
    // after that, while the connections still need both.
    QTimer* timer = widgets.timer;
    const std::map<Cid, QWidget*> controls = widgets.controls;

    ui_ = std::make_unique<QtUi>(std::move(widgets));
    // The form object works on *ui_, so the UI has to exist first and be released last.
    form_ = std::make_unique<TKorvelClass>(*ui_);
    BindFormHandlers(*form_, *ui_);

    for (const ControlForm& control : ControlsForm()) {
        if (control.onClick == nullptr) continue;
        // Each control with a click handler must be a QPushButton, since the cast is unchecked,
        // and must be listed in BuildControls' map, or at() throws.
        auto* button = static_cast<QPushButton*>(controls.at(control.id));
        connect(button, &QPushButton::clicked, this, [this, id = control.id, handler = control.onClick] {
            Invoke([this, id, handler] { (form_.get()->*handler)(id); });
        });
    }
    connect(timer, &QTimer::timeout, this,
            [this] { Invoke([this] { form_->TimerQueueReaderTimer(Cid::TimerQueueReader); }); });
    // The filter sees the edit's key presses before the edit does, which lets a handler swallow
    // them.
    edit_->installEventFilter(this);
    new MenuBarLock(this, [this] { return ui_->ControlVisible(Cid::ProgressBarFlash); });

    // Runs once everything is connected, so it can use the controls. It is not wrapped in Invoke:
    // an exception here leaves the constructor instead of ending in an error box.
    form_->FormCreate(Cid::KorvelClass);

    // The client area below the menu bar is the form's 642 x 482.
    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
    // The window's size is fixed by now, so half of it can be subtracted to centre it in the area
    // that task bars leave free. Without a screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

KorvelWindow::~KorvelWindow() {
    // Invoke matters here as well: an exception that escaped a destructor would end the program.
    Invoke([this] { form_->FormDestroy(Cid::KorvelClass); });
    form_.reset();
    ui_.reset();
    // The menu view is a child widget's and outlives the model.
    menuModel_.SetObserver(nullptr);
}

UserInterface& KorvelWindow::Ui() { return *ui_; }

void KorvelWindow::BuildControls(QtWidgets& widgets) {
    auto* client = new QWidget(this);
    // The client area ends where the form places the status bar, which takes the rest of the
    // height.
    client->setFixedSize(kClientWidth, FindControlForm(Cid::KVStatusBar)->place.top);
    setCentralWidget(client);

    auto* log = PlaceControl(new QPlainTextEdit(client), Cid::MemoLog);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The log keeps every line of the run; an undo history of it would too.
    log->setUndoRedoEnabled(false);

    auto* box = PlaceControl(new CaptionInBorderBox(ToQString(Caption(Cid::GroupBox1)), client), Cid::GroupBox1);
    // From here on the parent is the group box, so these places count from its corner and not from
    // the client area's.
    auto* terminal = PlaceControl(new TerminalView(box), Cid::MemoTerminal);
    terminal->setFont(TerminalFont());
    terminal->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* progress = PlaceControl(new QProgressBar(box), Cid::ProgressBarFlash);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    auto* cancel =
        PlaceControl(new QPushButton(ToQString(Caption(Cid::ButtonCancelFlashing)), box), Cid::ButtonCancelFlashing);
    auto* label = PlaceControl(new QLabel(ToQString(Caption(Cid::Label1)), box), Cid::Label1);
    // Sized to its text like the form's label, but grown to the left: a face
    // wider than Tahoma must not run into the edit it names.
    const QRect place = label->geometry();
    // QRect::right() is left + width - 1, so right() + 1 is the true edge. A label at 100 with
    // width 50 ends at 150; if its text needs 64, it starts at 86 and still ends at 150.
    const int labelWidth = std::max(place.width(), label->sizeHint().width());
    label->setGeometry(place.right() + 1 - labelWidth, place.top(), labelWidth, place.height());
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    edit_ = PlaceControl(new QLineEdit(box), Cid::EditSerialMessage);
    auto* send = PlaceControl(new QPushButton(ToQString(Caption(Cid::ButtonSerialSend)), box), Cid::ButtonSerialSend);
    for (QPushButton* button : {cancel, send}) button->setAutoDefault(false);

    // Each call puts the second widget right after the first, so the calls must stay in this order
    // to chain log, terminal, edit, send and cancel.
    setTabOrder(log, terminal);
    setTabOrder(terminal, edit_);
    setTabOrder(edit_, send);
    setTabOrder(send, cancel);

    // Only created and given its interval here; nothing in this method starts it.
    auto* timer = new QTimer(this);
    timer->setObjectName(ComponentName(Cid::TimerQueueReader));
    timer->setInterval(kTimerIntervalMs);

    widgets.log = log;
    widgets.terminal = terminal;
    widgets.edit = edit_;
    widgets.progress = progress;
    widgets.timer = timer;
    widgets.controls = {{Cid::MemoLog, log},
                        {Cid::GroupBox1, box},
                        {Cid::MemoTerminal, terminal},
                        {Cid::ProgressBarFlash, progress},
                        {Cid::ButtonCancelFlashing, cancel},
                        {Cid::Label1, label},
                        {Cid::EditSerialMessage, edit_},
                        {Cid::ButtonSerialSend, send}};
}

// Makes one sunken label per panel of the form. A panel's index gives both its object name, from
// Panel0 on, and its slot in widgets.panels, where at() throws if the form has more panels than
// slots.
void KorvelWindow::BuildStatusBar(QtWidgets& widgets) {
    auto* bar = new QStatusBar(this);
    widgets.statusBar = bar;
    bar->setObjectName(ComponentName(Cid::KVStatusBar));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(FindControlForm(Cid::KVStatusBar)->place.height);
    size_t index = 0;
    for (const PanelForm& panel : StatusPanelsForm()) {
        auto* label = new QLabel(ToQString(panel.text), bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(index));
        widgets.panels.at(index++) = label;
        label->setFixedWidth(panel.width);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(label);
    }
    setStatusBar(bar);
}

// Returns true only when the handler ran to its end. Exceptions not derived from std::exception
// carry no text to show, so their box has an empty message.
bool KorvelWindow::Invoke(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QString());
    }
    return false;
}

void KorvelWindow::ShowError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvel"), message, QMessageBox::Ok, this);
    // Keeps Qt from taking a message that looks like markup for rich text.
    box.setTextFormat(Qt::PlainText);
    // exec runs a nested event loop, so the queue timer can fire and call Invoke again while the
    // box is still open.
    box.exec();
}

void KorvelWindow::closeEvent(QCloseEvent* event) {
    // An accepted close only hides the window: it is destroyed by the program's
    // entry after the message loop has ended, so a handler that is running a
    // nested message pass returns first and finds its window intact.
    bool canClose = true;
    // A close query that throws may leave canClose true, so failure is turned into a refusal and
    // the window stays open.
    if (!Invoke([this, &canClose] { form_->FormCloseQuery(Cid::KorvelClass, canClose); })) canClose = false;
    event->setAccepted(canClose);
}

bool KorvelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = VirtualKeyOf(*keyEvent);
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
        // The fields are filled by position: Shift, Alt, Control.
        const ShiftState shift{modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier),
                               modifiers.testFlag(Qt::ControlModifier)};
        // `key` is captured by reference, so what the handler writes to it is seen below.
        Invoke([this, &key, shift] { form_->EditSerialMessageKeyDown(Cid::EditSerialMessage, key, shift); });
        // A handler that clears the key keeps it from the edit.
        return key == 0;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace korvel::app
