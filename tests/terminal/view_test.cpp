// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "app/qt/terminal_view.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace korvel::app {
namespace {

class TerminalViewTest : public testing::Test {
protected:
    TerminalViewTest() {
        view.resize(400, 200);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QGuiApplication::clipboard()->clear();
    }

    // A point inside the cell of `position`, left of its middle, where a click puts the caret.
    QPoint PointAt(qsizetype position) const {
        const QRectF cell = view.cursorRect(position);
        return QPoint(static_cast<int>(cell.left() + 1), static_cast<int>(cell.center().y()));
    }

    TerminalView view;
};

TEST_F(TerminalViewTest, KeepsEveryCharacterAsAppended) {
    const QString pieces[] = {QStringLiteral("AT\r"), QStringLiteral("\nOK\r\n"),
                              QString::fromUtf16(u"\x01\x1b[1m\t\x7f"), QString::fromUtf16(u"a\0b", 3),
                              QStringLiteral("\n\rПривет\r")};
    QString all;
    for (const QString& p : pieces) {
        view.appendText(p, true);
        all += p;
    }
    EXPECT_EQ(view.toPlainText(), all);
    EXPECT_EQ(view.length(), all.size());
    QString visited;
    view.forEachChunk([&](QStringView chunk) { visited += chunk; });
    EXPECT_EQ(visited, all);
    EXPECT_EQ(view.textRange(2, 6), QStringLiteral("\r\nOK"));
}

TEST_F(TerminalViewTest, KeepsLargeContentAcrossStorageChunks) {
    QString all;
    for (int i = 0; all.size() < 300000; ++i) {
        const QString piece = QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0')).repeated(120);
        view.appendText(piece, i % 2 == 0);
        all += piece;
    }
    EXPECT_EQ(view.toPlainText(), all);
}

TEST_F(TerminalViewTest, LongUnbrokenLineWrapsAtTheWidth) {
    view.appendText(QString(1000, QLatin1Char('x')), true);
    const int wide = view.columnCount();
    ASSERT_GT(wide, 10);
    EXPECT_EQ(view.rowCount(), (1000 + wide - 1) / wide);

    view.resize(view.width() / 2, view.height());
    QApplication::processEvents();
    const int narrow = view.columnCount();
    EXPECT_LT(narrow, wide);
    EXPECT_EQ(view.rowCount(), (1000 + narrow - 1) / narrow);
}

TEST_F(TerminalViewTest, ClearEmptiesEverything) {
    view.appendText(QStringLiteral("line\r\n").repeated(100), true);
    view.selectAll();
    view.clear();
    EXPECT_EQ(view.length(), 0);
    EXPECT_TRUE(view.toPlainText().isEmpty());
    EXPECT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.firstVisibleRow(), 0);
    EXPECT_FALSE(view.hasSelection());
    view.appendText(QStringLiteral("again"), true);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("again"));
}

TEST_F(TerminalViewTest, ScrollToEndFollowsAndOtherwiseThePositionStays) {
    for (int i = 0; i < 100; ++i) view.appendText(QStringLiteral("line %1\r\n").arg(i), true);
    const std::int64_t lastTop = view.rowCount() - view.visibleRowCount();
    EXPECT_EQ(view.firstVisibleRow(), lastTop);

    view.verticalScrollBar()->setValue(20);
    const QRectF before = view.cursorRect(view.toPlainText().indexOf(QStringLiteral("line 20")));
    for (int i = 100; i < 200; ++i) view.appendText(QStringLiteral("line %1\r\n").arg(i), false);
    EXPECT_EQ(view.firstVisibleRow(), 20);
    EXPECT_EQ(view.cursorRect(view.toPlainText().indexOf(QStringLiteral("line 20"))), before);

    view.appendText(QStringLiteral("end"), true);
    EXPECT_EQ(view.firstVisibleRow(), view.rowCount() - view.visibleRowCount());
}

TEST_F(TerminalViewTest, NarrowingKeepsTheTopTextInSight) {
    for (int i = 0; i < 300; ++i) view.appendText(QStringLiteral("row %1 ").arg(i).repeated(4) + "\n", false);
    view.verticalScrollBar()->setValue(100);
    const qsizetype top = view.toPlainText().indexOf(QStringLiteral("row 100 "));
    ASSERT_EQ(view.cursorRect(top).top(), 0);
    view.resize(view.width() * 2 / 3, view.height());
    QApplication::processEvents();
    EXPECT_EQ(view.cursorRect(top).top(), 0);
}

TEST_F(TerminalViewTest, MouseDragSelectsAndCtrlCCopiesTheBreakToo) {
    view.appendText(QStringLiteral("hello world\r\nsecond line"), true);
    QWidget* port = view.viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, PointAt(6));
    QTest::mouseMove(port, PointAt(16));
    QTest::mouseRelease(port, Qt::LeftButton, {}, PointAt(16));
    EXPECT_EQ(view.selectedText(), QStringLiteral("world\r\nsec"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("world\r\nsec"));
}

TEST_F(TerminalViewTest, ShiftClickExtendsAndDoubleClickTakesAWord) {
    view.appendText(QStringLiteral("alpha beta gamma"), true);
    QWidget* port = view.viewport();
    QTest::mouseClick(port, Qt::LeftButton, {}, PointAt(2));
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, PointAt(8));
    EXPECT_EQ(view.selectedText(), QStringLiteral("pha be"));
    QTest::mouseDClick(port, Qt::LeftButton, {}, PointAt(13));
    EXPECT_EQ(view.selectedText(), QStringLiteral("gamma"));
}

TEST_F(TerminalViewTest, KeyboardSelects) {
    view.appendText(QStringLiteral("first\r\nsecond\r\nthird"), true);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("fir"));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("first\r\nsec"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("first\r\nsecond"));
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);  // over the whole break at once
    EXPECT_EQ(view.selectedText(), QStringLiteral("first\r\nsecond\r\n"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), view.toPlainText());
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_FALSE(view.hasSelection());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), view.toPlainText());
}

TEST_F(TerminalViewTest, ContextMenuCopiesAndSelectsAll) {
    view.appendText(QStringLiteral("some text\nmore"), true);
    const std::unique_ptr<QMenu> menu(view.createContextMenu(&view));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Копировать"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Выделить всё"));
    EXPECT_FALSE(actions[0]->isEnabled());
    actions[1]->trigger();
    EXPECT_EQ(view.selectedText(), view.toPlainText());

    const std::unique_ptr<QMenu> next(view.createContextMenu(&view));
    ASSERT_TRUE(next->actions()[0]->isEnabled());
    next->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("some text\nmore"));
}

// The text takes the palette's disabled colour once the view is disabled.
TEST_F(TerminalViewTest, DisabledViewDrawsInTheDisabledColour) {
    QPalette palette = view.palette();
    palette.setColor(QPalette::Active, QPalette::Text, Qt::red);
    palette.setColor(QPalette::Inactive, QPalette::Text, Qt::red);
    palette.setColor(QPalette::Disabled, QPalette::Text, Qt::green);
    view.setPalette(palette);
    view.appendText(QStringLiteral("MMMMMMMM"), true);
    const auto countColour = [&](QColor colour) {
        const QImage image = view.viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
        return n;
    };
    EXPECT_GT(countColour(Qt::red), 0);
    EXPECT_EQ(countColour(Qt::green), 0);
    view.setEnabled(false);
    EXPECT_EQ(countColour(Qt::red), 0);
    EXPECT_GT(countColour(Qt::green), 0);
}

}  // namespace
}  // namespace korvel::app
