// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger panel with real widgets, as a student meets it: an SDCC
// program written through "Прошивка", a breakpoint set by a click beside its
// line, then the debugger's keys and the memory list; closing the panel or
// the connection lets the board's processor go.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <string>

#include "app/qt/debug_panel.h"
#include "app/qt/debug_source_view.h"
#include "app/qt/main_window.h"
#include "sim/backend/sim_backend.h"

namespace korvel::app {
namespace {

const QString kProgram = QStringLiteral(KORVEL_DEBUG_FIXTURES "/steps.hex");

// While it lives, types `path` into the file dialog that is up and presses
// Enter, as the user does; again if the dialog stays up, as it can while it
// still reads its first folder on a busy machine.
class FileAnswer {
public:
    explicit FileAnswer(const QString& path) {
        QObject::connect(&timer_, &QTimer::timeout, [this, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) return;
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
            answered_ = true;
        });
        timer_.start(10);
    }
    bool Answered() const { return answered_; }

private:
    QTimer timer_;
    bool answered_ = false;
};

// The window connected to the virtual board, programmed with the debugger's
// test program by the user's own menu item.
class QtDebugPanel : public ::testing::Test {
protected:
    void SetUp() override {
        enabled_ = sim::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::Instant}).value();
        window_.emplace();
        window_->Form().SetSimulator(enabled_.controls);
        window_->show();
        window_->Form().ConnectDevice(sim::kSimulatorSerial);
        const FileAnswer answer(kProgram);
        Action(Cid::MenuItemOperationFlash)->trigger();
        ASSERT_TRUE(answer.Answered());
    }
    void TearDown() override {
        window_.reset();
        sim::DisableSimulator();
    }

    QAction* Action(Cid item) const { return window_->findChild<QAction*>(ComponentName(item)); }
    // The one shown (a closed one may wait for its deletion). No meta-object
    // of its own: found by name.
    DebugPanel* Panel() const {
        for (QWidget* panel : window_->findChildren<QWidget*>("DebugPanel"))
            if (panel->isVisible()) return static_cast<DebugPanel*>(panel);
        return nullptr;
    }
    DebugPanel* Open() {
        Action(Cid::MenuItemConnectionDebugger)->trigger();
        DebugPanel* panel = Panel();
        if (panel != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(panel, 20000));
        }
        return panel;
    }
    bool Held() const { return enabled_.controls->HoldProcessor() == nullptr; }

    sim::EnabledSimulator enabled_;
    std::optional<KorvelWindow> window_;
};

int LineOf(DebugSourceView* source, const char* text) {
    return source->document()->find(QString::fromUtf8(text)).blockNumber();
}

TEST_F(QtDebugPanel, StopsAtAClickedLineAndStepsWithTheKeys) {
    ASSERT_TRUE(Action(Cid::MenuItemConnectionDebugger)->isEnabled());
    EXPECT_FALSE(Held());
    QPointer<DebugPanel> panel = Open();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Отладка"));
    EXPECT_TRUE(Held());
    DebugSourceView* source = panel->Source();
    QLabel* status = panel->Status();
    // Held before main: main's file, its lines ready for breakpoints.
    EXPECT_EQ(panel->SourceBox()->title(), QStringLiteral("steps.c")) << status->text().toStdString();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Остановлено: 0x"))) << status->text().toStdString();
    const int call = LineOf(source, "counter = add3(i);");
    ASSERT_EQ(call, 43);

    // The user scrolls to the line and clicks beside it.
    source->verticalScrollBar()->setValue(call - 5);
    QTest::mouseClick(source->Margin(), Qt::LeftButton, {}, source->MarginPoint(call));
    EXPECT_TRUE(source->HasBreakpointMark(call));
    EXPECT_FALSE(source->HasBreakpointMark(call + 1));

    // F5 in a pane of the panel: only Pause works while it runs.
    QTest::keyClick(source, Qt::Key_F5);
    for (const DebugCommand command : {DebugCommand::Run, DebugCommand::StepInto, DebugCommand::StepOver,
                                       DebugCommand::StepOut, DebugCommand::Restart})
        EXPECT_FALSE(panel->Button(command)->isEnabled()) << panel->Button(command)->text().toStdString();
    EXPECT_TRUE(panel->Button(DebugCommand::Pause)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Точка останова 1: ")), 20000);
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("в main (), steps.c:44"))) << status->text().toStdString();
    EXPECT_EQ(source->CurrentLine(), call);
    EXPECT_TRUE(panel->Button(DebugCommand::StepOut)->isEnabled());
    EXPECT_FALSE(panel->Button(DebugCommand::Pause)->isEnabled());

    // The view stays where the user scrolled it: over the timer's ticks and
    // a breakpoint set there, both of which leave the program where it is.
    source->verticalScrollBar()->setValue(0);
    QSignalSpy ticks(panel->findChild<QTimer*>(), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 20000);
    EXPECT_EQ(source->verticalScrollBar()->value(), 0);
    const int startup = LineOf(source, "CFG842 = 0x01;");
    QTest::mouseClick(source->Margin(), Qt::LeftButton, {}, source->MarginPoint(startup));
    EXPECT_TRUE(source->HasBreakpointMark(startup));
    EXPECT_EQ(source->verticalScrollBar()->value(), 0);

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* line;
        const char* function;
    };
    const Step steps[] = {
        {Qt::Key_F11, Qt::NoModifier, "for (k = 0; k < 3; k++)", "add3"},
        {Qt::Key_F11, Qt::ShiftModifier, "counter = add3(i);", "main"},
        {Qt::Key_F10, Qt::NoModifier, "total += counter;", "main"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        QTest::keyClick(panel->Registers(), step.key, step.modifiers);
        const int line = LineOf(source, step.line);
        EXPECT_EQ(source->CurrentLine(), line);
        EXPECT_TRUE(status->text().contains(QStringLiteral(" в %1 (), steps.c:%2").arg(step.function).arg(line + 1)))
            << status->text().toStdString();
        // Brought back into sight.
        const int first = source->verticalScrollBar()->value();
        EXPECT_LE(first, line);
        EXPECT_GE(source->MarginPoint(line).y(), 0);
        EXPECT_LT(source->MarginPoint(line).y(), source->viewport()->height());
    }
    const QTableWidget* registers = panel->Registers();
    ASSERT_GT(registers->rowCount(), 1);
    EXPECT_EQ(registers->item(0, 0)->text(), QStringLiteral("PC"));
    EXPECT_TRUE(registers->item(0, 1)->text().startsWith(QStringLiteral("0x")));

    // The keys belong to the panel: F5 in the main window runs nothing.
    QTest::keyClick(window_.operator->(), Qt::Key_F5);
    EXPECT_FALSE(panel->Button(DebugCommand::Pause)->isEnabled());

    // The SFRs, the last of the list, from 0x80: SCON (0x98) as main set it.
    panel->MemoryList()->setFocus();
    QTest::keyClick(panel->MemoryList(), Qt::Key_End);
    EXPECT_EQ(panel->MemoryList()->currentText(), QStringLiteral("SFR"));
    EXPECT_EQ(panel->MemoryAddress()->text(), QStringLiteral("0080"));
    const QStringList rows = panel->Memory()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 8);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("0090 "))) << rows[1].toStdString();
    EXPECT_EQ(rows[1].split(QLatin1Char(' '), Qt::SkipEmptyParts).value(9), QStringLiteral("50"))
        << rows[1].toStdString();

    // Shown again: the same panel, in front.
    Open();
    EXPECT_EQ(window_->findChildren<QWidget*>("DebugPanel").size(), 1);
    EXPECT_EQ(Panel(), panel.data());

    // Closed by the user: the processor runs on its own again.
    panel->close();
    EXPECT_FALSE(Held());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 20000));
}

// Opened again after a close, then closed by the window as the board goes.
TEST_F(QtDebugPanel, DisconnectingClosesThePanelAndLetsTheProcessorGo) {
    QPointer<DebugPanel> first = Open();
    ASSERT_TRUE(first);
    first->close();
    QPointer<DebugPanel> second = Open();
    ASSERT_TRUE(second);
    EXPECT_TRUE(Held());
    EXPECT_TRUE(second->Button(DebugCommand::StepInto)->isEnabled());
    const QString before = second->Status()->text();
    QTest::keyClick(second.data(), Qt::Key_F11);  // one instruction of the start-up code
    EXPECT_NE(second->Status()->text(), before);

    window_->Form().DisconnectDevice();
    EXPECT_FALSE(Action(Cid::MenuItemConnectionDebugger)->isEnabled());
    EXPECT_FALSE(Held());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && second.isNull(); }, 20000));
}

}  // namespace
}  // namespace korvel::app
