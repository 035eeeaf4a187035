// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/terminal_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <climits>
#include <cmath>
#include <memory>

#include "terminal/terminal_row_runs.h"

namespace korvel::app {
namespace {

using korvel::terminal::CaretMove;
using korvel::terminal::Viewport;
constexpr int kMargin = Viewport::kMargin;

bool IsWordChar(char16_t c) { return c == u'_' || QChar(c).isLetterOrNumber(); }

QFont TerminalFont() {
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(8);
    }
    return font;
}

int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

}  // namespace

TerminalView::TerminalView(QWidget* parent) : QAbstractScrollArea(parent), view_(&IsWordChar) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width to wrap at never flips as rows come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setFont(TerminalFont());
    updateMetrics();
}

void TerminalView::appendText(QStringView text, bool scrollToEnd) {
    if (text.isEmpty()) return;
    const bool inSight = view_.Append(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())),
        scrollToEnd);
    updateScrollBar();
    if (inSight) viewport()->update();
}

void TerminalView::clear() {
    const bool hadSelection = hasSelection();
    view_.Clear();
    updateScrollBar();
    viewport()->update();
    if (hadSelection) emit copyAvailable(false);
}

QString TerminalView::toPlainText() const {
    QString text;
    text.reserve(length());
    forEachChunk([&](QStringView piece) { text += piece; });
    return text;
}

QString TerminalView::textRange(qsizetype start, qsizetype end) const {
    const std::u16string range = view_.TextRange(start, end);
    return QString::fromUtf16(range.data(), static_cast<qsizetype>(range.size()));
}

void TerminalView::setSelection(qsizetype anchor, qsizetype position) {
    const bool had = hasSelection();
    view_.SetSelection(anchor, position);
    selectionChanged(had);
}

void TerminalView::selectionChanged(bool had) {
    viewport()->update();
    if (had != hasSelection()) emit copyAvailable(hasSelection());
}

void TerminalView::selectAll() {
    setSelection(0, length());
    publishSelection();
}

void TerminalView::copy() const {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

// On systems with a primary selection, what is selected can be pasted with the
// middle button, as in any other text view there.
void TerminalView::publishSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

QMenu* TerminalView::createContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(QStringLiteral("Копировать"), this, &TerminalView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* selectAllAction = menu->addAction(QStringLiteral("Выделить всё"), this, &TerminalView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(length() > 0);
    return menu;
}

QRectF TerminalView::cursorRect(qsizetype position) const {
    const Viewport::Cell cell = view_.CellOf(position);
    const qreal width = view_.CellWidth();
    const int height = view_.LineHeight();
    return QRectF(kMargin + cell.column * width, static_cast<qreal>(cell.row) * height, width, height);
}

void TerminalView::updateMetrics() {
    const QFontMetricsF metrics(font());
    ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
    verticalScrollBar()->setSingleStep(1);
    view_.Resize(viewport()->width(), viewport()->height());
    view_.SetCell(metrics.horizontalAdvance(QLatin1Char('M')), static_cast<int>(std::ceil(metrics.lineSpacing())));
    updateScrollBar();
    viewport()->update();
}

// The scroll bar mirrors the viewport's top row and range.
void TerminalView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = view_.VisibleRows();
    {
        // The scroll area answers a range change with a queued call that only
        // shows or hides bars of an as-needed policy, and ours are fixed. Left
        // to run, it posts one event per append, and appends that come faster
        // than the event loop runs pile them up until every post crawls. The
        // value is set below, so a value clamped here needs no signal either.
        const QSignalBlocker quiet(bar);
        bar->setRange(0, ClampToInt(view_.Layout().RowCount() - visible));
        bar->setPageStep(visible);
    }
    bar->setValue(ClampToInt(view_.Top()));
}

// The scroll bar moved (by the user, the wheel or updateScrollBar).
void TerminalView::scrollContentsBy(int, int) {
    view_.ScrollTo(verticalScrollBar()->value());
    viewport()->update();
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    view_.Resize(viewport()->width(), viewport()->height());
    updateScrollBar();
    viewport()->update();
}

void TerminalView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
    else if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
             event->type() == QEvent::ActivationChange)
        viewport()->update();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QPalette::ColorGroup TerminalView::colorGroup() const {
    if (!isEnabled()) return QPalette::Disabled;
    return isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

void TerminalView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(colorGroup(), QPalette::Base));
    painter.setFont(font());
    const std::int64_t top = view_.Top();
    const std::int64_t rows = view_.Layout().RowCount();
    const int lineHeight = view_.LineHeight();
    const int shown = viewport()->height() / lineHeight + 1;
    for (int i = 0; i < shown && top + i < rows; ++i) drawRow(painter, view_.Layout().RowAt(top + i), i * lineHeight);
    if (hasFocus() && isEnabled()) {
        const QRectF caret = cursorRect(static_cast<qsizetype>(view_.Caret()));
        painter.fillRect(QRectF(caret.left(), caret.top(), 1, caret.height()),
                         palette().color(colorGroup(), QPalette::Text));
    }
}

// Draws one row cell by cell in runs: plain text, selected text, and control
// characters, which get a hollow box instead of a glyph.
void TerminalView::drawRow(QPainter& painter, const korvel::terminal::WrapLayout::Row& row, qreal y) {
    const QPalette::ColorGroup group = colorGroup();
    const QColor text = palette().color(group, QPalette::Text);
    const QColor selectedText = palette().color(group, QPalette::HighlightedText);
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const qreal cellWidth = view_.CellWidth();
    const int lineHeight = view_.LineHeight();

    view_.Store().CopyRange(row.start, row.end - row.start, rowBuffer_);
    const auto n = static_cast<std::int64_t>(rowBuffer_.size());
    const auto draw = [&](const korvel::terminal::RowRun& run) {
        const QRectF cells(kMargin + run.begin * cellWidth, y, (run.end - run.begin) * cellWidth, lineHeight);
        if (run.selected) painter.fillRect(cells, highlight);
        QColor pen = run.selected ? selectedText : text;
        if (run.control) {
            pen.setAlphaF(pen.alphaF() * 0.5f);
            painter.setPen(pen);
            for (std::int64_t k = run.begin; k < run.end; ++k)
                painter.drawRect(QRectF(kMargin + k * cellWidth + 1.5, y + 2.5, cellWidth - 3, ascent_ - 3));
        } else {
            painter.setPen(pen);
            painter.drawText(
                QPointF(cells.left(), y + ascent_),
                QString::fromUtf16(rowBuffer_.data() + run.begin, static_cast<qsizetype>(run.end - run.begin)));
        }
    };
    korvel::terminal::ForEachRowRun(rowBuffer_, row.start, view_.SelectionStart(), view_.SelectionEnd(), draw);
    // A selection that runs on past the line's end takes its break along: mark it with one cell.
    if (view_.BreakSelected(row))
        painter.fillRect(QRectF(kMargin + n * cellWidth, y, cellWidth, lineHeight), highlight);
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    struct Move {
        QKeySequence::StandardKey move, select;
        CaretMove target;
    };
    static constexpr Move kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, CaretMove::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, CaretMove::PreviousChar},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, CaretMove::NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, CaretMove::PreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, CaretMove::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, CaretMove::PreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, CaretMove::StartOfRow},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, CaretMove::EndOfRow},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, CaretMove::StartOfText},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, CaretMove::EndOfText},
    };
    for (const Move& m : kMoves) {
        if (event->matches(m.move) || event->matches(m.select)) {
            const bool extend = event->matches(m.select);
            const bool had = hasSelection();
            view_.MoveCaret(m.target, extend);
            selectionChanged(had);
            updateScrollBar();
            if (extend) publishSelection();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const bool had = hasSelection();
    view_.Press(point.x(), point.y(), event->modifiers() & Qt::ShiftModifier);
    selectionChanged(had);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (!view_.Dragging() || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    const bool had = hasSelection();
    view_.DragTo(point.x(), point.y());
    updateScrollBar();
    selectionChanged(had);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && view_.Release()) publishSelection();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    const bool had = hasSelection();
    view_.SelectWordAt(view_.PositionAt(point.x(), point.y()));
    selectionChanged(had);
    publishSelection();
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createContextMenu(this));
    menu->exec(event->globalPos());
}

}  // namespace korvel::app
