// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal pane in Qt: a read-only view of everything received, wrapped at
// the view's width in a fixed-pitch font, with a vertical scroll bar only. The
// shared viewport decides what is in sight and selected; this class feeds it
// Qt's events and draws what it says. It holds any amount of text: an append
// costs what it adds, a paint costs the visible rows, and a new width costs
// one pass over the lines.
//
// On screen LF, CR, CR LF and LF CR end a line (the characters stay in the
// text, so saving and copying give them back); other control characters show
// as a small hollow box in their cell.
#include <QAbstractScrollArea>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>

#include "terminal/terminal_viewport.h"

class QMenu;

namespace korvel::app {

class TerminalView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TerminalView(QWidget* parent = nullptr);

    // Adds text at the end. scrollToEnd: bring the end into sight; otherwise the
    // rows in sight stay where they are and the view is repainted once.
    void appendText(QStringView text, bool scrollToEnd);
    void clear();
    QString toPlainText() const;
    qsizetype length() const { return static_cast<qsizetype>(view_.Length()); }
    // Calls visit(QStringView) for the whole text, in order, piece by piece, so
    // that it can be saved without a second copy of it.
    template <typename Visit>
    void forEachChunk(Visit&& visit) const {
        view_.Store().ForEachChunk(
            [&](std::u16string_view piece) { visit(QStringView(piece.data(), static_cast<qsizetype>(piece.size()))); });
    }
    QString textRange(qsizetype start, qsizetype end) const;

    bool hasSelection() const { return view_.HasSelection(); }
    qsizetype selectionStart() const { return static_cast<qsizetype>(view_.SelectionStart()); }
    qsizetype selectionEnd() const { return static_cast<qsizetype>(view_.SelectionEnd()); }
    QString selectedText() const { return textRange(selectionStart(), selectionEnd()); }
    // anchor stays put, position is where the caret goes; both are clamped.
    void setSelection(qsizetype anchor, qsizetype position);
    void selectAll();
    void copy() const;
    // The context menu's actions ("Копировать", "Выделить всё"); the caller owns it.
    QMenu* createContextMenu(QWidget* parent);

    // The layout as it stands, for the window and for tests.
    int columnCount() const { return view_.Layout().Columns(); }
    std::int64_t rowCount() const { return view_.Layout().RowCount(); }
    std::int64_t firstVisibleRow() const { return view_.Top(); }
    int visibleRowCount() const { return view_.VisibleRows(); }
    // The caret's cell for `position`, in viewport coordinates (may lie outside it).
    QRectF cursorRect(qsizetype position) const;

signals:
    void copyAvailable(bool available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateMetrics();
    void updateScrollBar();
    // After the selection changed from `had`: repaint, and tell who listens.
    void selectionChanged(bool had);
    void publishSelection() const;
    QPalette::ColorGroup colorGroup() const;
    void drawRow(QPainter& painter, const korvel::terminal::WrapLayout::Row& row, qreal y);

    korvel::terminal::Viewport view_;
    int ascent_ = 10;
    std::u16string rowBuffer_;
};

}  // namespace korvel::app
