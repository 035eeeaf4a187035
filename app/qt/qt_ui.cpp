// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/qt_ui.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

#include "app/logic/Korvel2_form.h"
#include "app/qt/debug_panel.h"
#include "app/qt/qt_text.h"
#include "app/qt/sim_panel.h"
#include "app/qt/terminal_view.h"
#include "text/log_line.h"

namespace korvel::app {

QtUi::QtUi(QtWidgets widgets)
    : w_(std::move(widgets)),
      // Read once: later changes of the user's settings are not followed.
      timeSeparator_(korvel::text::LocaleTimeSeparator()) {}

// --- Status bar and panes.

void QtUi::SetPanelText(int panel, std::string_view text) {
    QLabel* label = w_.panels.at(static_cast<size_t>(panel));
    const QString shown = ToQString(text);
    label->setText(shown);
    // A panel has a fixed width: a text it cuts is shown whole in its tooltip.
    const bool cut =
        label->fontMetrics().horizontalAdvance(shown) > label->contentsRect().width() - 2 * label->margin();
    label->setToolTip(cut ? shown : QString());
}

void QtUi::RepaintStatusBar() { w_.statusBar->repaint(); }

void QtUi::AppendLogLine(std::string_view line) {
    // As a new last line, with the caret moved there so that the pane follows.
    QPlainTextEdit* log = w_.log;
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    if (!log->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(ToQString(line));
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

std::string QtUi::TerminalText() const { return ToUtf8(w_.terminal->toPlainText()); }

// The view's own chunks: it only ever adds after the last character.
std::vector<std::u16string_view> QtUi::TerminalPieces() const {
    std::vector<std::u16string_view> pieces;
    w_.terminal->forEachChunk([&](QStringView piece) {
        pieces.emplace_back(reinterpret_cast<const char16_t*>(piece.utf16()), static_cast<size_t>(piece.size()));
    });
    return pieces;
}

void QtUi::AppendTerminalText(std::string_view text, bool scrollToEnd) {
    w_.terminal->appendText(ToQString(text), scrollToEnd);
}

void QtUi::ClearTerminal() { w_.terminal->clear(); }

// --- Controls.

QWidget* QtUi::Control(Cid control) const { return w_.controls.at(control); }
bool QtUi::ControlEnabled(Cid control) const { return Control(control)->isEnabled(); }
void QtUi::SetControlEnabled(Cid control, bool enabled) { Control(control)->setEnabled(enabled); }
// The control's own flag: a hidden or closing window does not hide it.
bool QtUi::ControlVisible(Cid control) const { return !Control(control)->isHidden(); }
void QtUi::SetControlVisible(Cid control, bool visible) { Control(control)->setVisible(visible); }

std::string QtUi::EditText() const { return ToUtf8(w_.edit->text()); }
void QtUi::ClearEdit() { w_.edit->clear(); }
void QtUi::SetEditText(std::string_view text) { w_.edit->setText(ToQString(text)); }

void QtUi::SetProgressMaximum(int maximum) {
    progressMaximum_ = maximum;
    ShowProgress();
}

void QtUi::SetProgressPosition(int position) {
    progressPosition_ = position;
    ShowProgress();
}

void QtUi::ShowProgress() {
    // QProgressBar ignores a value out of range and turns an empty range into a
    // busy indicator; the form's bar clamps and shows an empty range as empty.
    const int maximum = std::max(progressMaximum_, 0);
    w_.progress->setRange(0, std::max(maximum, 1));
    w_.progress->setValue(std::clamp(progressPosition_, 0, maximum));
}

void QtUi::StartTimer() { w_.timer->start(kTimerIntervalMs); }
void QtUi::StopTimer() { w_.timer->stop(); }

// --- Boxes and dialogs.

void QtUi::InformationBox(std::string_view caption, std::string_view text) {
    QMessageBox box(QMessageBox::Information, ToQString(caption), ToQString(text), QMessageBox::Ok, w_.window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtUi::QuestionBox(std::string_view caption, std::string_view text) {
    QMessageBox box(QMessageBox::Question, ToQString(caption), ToQString(text), QMessageBox::Yes | QMessageBox::No,
                    w_.window);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // «Нет» is the default: Enter or Space, pressed for the window beneath,
    // must not answer «Да» to the close question and stop a programming run.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// Qt's own dialog opens narrower than its detail view's columns; once it is
// laid out, it is widened until every column shows whole.
void WidenForColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;
    const QHeaderView* header = view->header();
    int columns = 0;
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i)) columns += std::max(header->sectionSize(i), header->sectionSizeHint(i));
    const int missing = columns + view->verticalScrollBar()->sizeHint().width() - view->viewport()->width();
    if (missing > 0) dialog.resize(dialog.width() + missing, dialog.height());
}

}  // namespace

std::optional<std::string> QtUi::RunFileDialog(Cid id) {
    const FileDialogForm* form = FindFileDialogForm(id);
    if (form == nullptr) return std::nullopt;
    const QString filter = ToQString(form->filterName) + QStringLiteral(" (") + ToQString(form->pattern) + ')';
    QFileDialog dialog(w_.window, ToQString(form->title), lastFolder_[id], filter);
    dialog.setObjectName(ComponentName(id));
    dialog.setAcceptMode(form->save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(form->fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (form->defaultExtension != nullptr) dialog.setDefaultSuffix(ToQString(form->defaultExtension));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !form->promptOverwrite);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setLabelText(QFileDialog::Accept, form->save ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    QTimer::singleShot(0, &dialog, [&dialog] { WidenForColumns(dialog); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolder_[id] = QFileInfo(chosen).absolutePath();
    return ToUtf8(chosen);
}

std::optional<std::string> QtUi::InputQuery(std::string_view caption, std::string_view prompt,
                                            std::string_view initial) {
    QInputDialog dialog(w_.window);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(ToQString(caption));
    dialog.setLabelText(ToQString(prompt));
    dialog.setTextValue(ToQString(initial));
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ToUtf8(dialog.textValue());
}

// --- Window and application.

void QtUi::ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) {
    if (!panel_) {
        panel_ = new SimPanel(std::move(controls), w_.window);  // owned by the window
        // Beside the main window, not over it.
        panel_->adjustSize();
        const QScreen* screen = w_.window->screen();
        panel_->move(SimPanelPlace(w_.window->frameGeometry(), panel_->frameGeometry().size(),
                                   screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16)));
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void QtUi::ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) {
    // A panel the user closed may wait for its deletion: another model gets a new one.
    if (debugPanel_ && !debugPanel_->Shows(model)) CloseDebuggerPanel();
    if (!debugPanel_) {
        debugPanel_ = new DebugPanel(model, std::move(closed), w_.window);  // owned by the window
        debugPanel_->resize(debugPanel_->sizeHint().expandedTo(QSize(900, 820)));
        const QScreen* screen = w_.window->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
        debugPanel_->resize(debugPanel_->size().boundedTo(room.size() - QSize(40, 60)));
        debugPanel_->move(SimPanelPlace(w_.window->frameGeometry(), debugPanel_->frameGeometry().size(), room));
    }
    debugPanel_->show();
    debugPanel_->raise();
    debugPanel_->activateWindow();
}

void QtUi::CloseDebuggerPanel() {
    if (!debugPanel_) return;
    debugPanel_->Detach();
    debugPanel_->close();  // deletes itself
    debugPanel_ = nullptr;
}

void QtUi::CloseSimulatorPanel() {
    if (!panel_) return;
    panel_->close();
    panel_->deleteLater();
    panel_ = nullptr;
}

bool QtUi::OpenDocument(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void QtUi::RequestClose() { w_.window->close(); }

void QtUi::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::chrono::system_clock::time_point QtUi::Now() const { return std::chrono::system_clock::now(); }

void QtUi::Sleep(int milliseconds) { QThread::msleep(static_cast<unsigned long>(std::max(milliseconds, 0))); }

}  // namespace korvel::app
