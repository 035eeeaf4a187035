// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_view.h"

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

#include "terminal/terminal_row_runs.h"

namespace korvel::terminal {
namespace {

constexpr int kMargin = 2;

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

TerminalView::TerminalView(QWidget* parent) : QAbstractScrollArea(parent) {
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
    // Only the last row can change; everything after it is new.
    const std::int64_t firstChanged = layout_.RowCount() - 1;
    store_.Append(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    layout_.Update(store_);
    updateScrollBar();
    if (scrollToEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    if (firstChanged <= firstVisibleRow() + visibleRowCount()) viewport()->update();
}

void TerminalView::clear() {
    const bool hadSelection = hasSelection();
    store_.Clear();
    layout_.Clear();
    anchor_ = cursor_ = 0;
    updateScrollBar();
    verticalScrollBar()->setValue(0);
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
    std::u16string range;
    store_.CopyRange(start, end - start, range);
    return QString::fromUtf16(range.data(), static_cast<qsizetype>(range.size()));
}

void TerminalView::setSelection(qsizetype anchor, qsizetype position) {
    const bool had = hasSelection();
    anchor_ = std::clamp<std::int64_t>(anchor, 0, store_.Length());
    cursor_ = std::clamp<std::int64_t>(position, 0, store_.Length());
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

std::int64_t TerminalView::firstVisibleRow() const { return verticalScrollBar()->value(); }

int TerminalView::visibleRowCount() const { return std::max(1, viewport()->height() / lineHeight_); }

QRectF TerminalView::cursorRect(qsizetype position) const {
    int column = 0;
    const std::int64_t row = layout_.RowOf(std::clamp<std::int64_t>(position, 0, store_.Length()), &column);
    return QRectF(kMargin + column * cellWidth_, static_cast<qreal>(row - firstVisibleRow()) * lineHeight_, cellWidth_,
                  lineHeight_);
}

void TerminalView::updateMetrics() {
    const QFontMetricsF metrics(font());
    cellWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
    verticalScrollBar()->setSingleStep(1);
    relayout();
}

void TerminalView::relayout() {
    const int columns = static_cast<int>((viewport()->width() - 2 * kMargin) / cellWidth_);
    if (std::max(columns, 1) != layout_.Columns()) {
        // Keep the text at the top of the view (or the end, if it was in sight) in sight.
        QScrollBar* bar = verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        const std::int64_t topPosition = layout_.RowAt(firstVisibleRow()).start;
        layout_.SetColumns(columns);
        updateScrollBar();
        bar->setValue(atEnd ? bar->maximum() : ClampToInt(layout_.RowOf(topPosition, nullptr)));
    } else {
        updateScrollBar();
    }
    viewport()->update();
}

void TerminalView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = visibleRowCount();
    // The scroll area answers a range change with a queued call that only shows
    // or hides bars of an as-needed policy, and ours are fixed. Left to run, it
    // posts one event per append, and appends that come faster than the event
    // loop runs pile them up until every post crawls. Callers set the value
    // themselves, so a value clamped here needs no signal either.
    const QSignalBlocker quiet(bar);
    bar->setRange(0, ClampToInt(layout_.RowCount() - visible));
    bar->setPageStep(visible);
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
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
    const std::int64_t top = firstVisibleRow();
    const std::int64_t rows = layout_.RowCount();
    const int shown = viewport()->height() / lineHeight_ + 1;
    for (int i = 0; i < shown && top + i < rows; ++i) drawRow(painter, layout_.RowAt(top + i), i * lineHeight_);
    if (hasFocus() && isEnabled()) {
        const QRectF caret = cursorRect(static_cast<qsizetype>(cursor_));
        painter.fillRect(QRectF(caret.left(), caret.top(), 1, caret.height()),
                         palette().color(colorGroup(), QPalette::Text));
    }
}

// Draws one row cell by cell in runs: plain text, selected text, and control
// characters, which get a hollow box instead of a glyph.
void TerminalView::drawRow(QPainter& painter, const WrapLayout::Row& row, qreal y) {
    const QPalette::ColorGroup group = colorGroup();
    const QColor text = palette().color(group, QPalette::Text);
    const QColor selectedText = palette().color(group, QPalette::HighlightedText);
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const std::int64_t selStart = selectionStart();
    const std::int64_t selEnd = selectionEnd();

    store_.CopyRange(row.start, row.end - row.start, rowBuffer_);
    const auto n = static_cast<std::int64_t>(rowBuffer_.size());
    ForEachRowRun(rowBuffer_, row.start, selStart, selEnd, [&](const RowRun& run) {
        const QRectF cells(kMargin + run.begin * cellWidth_, y, (run.end - run.begin) * cellWidth_, lineHeight_);
        if (run.selected) painter.fillRect(cells, highlight);
        QColor pen = run.selected ? selectedText : text;
        if (run.control) {
            pen.setAlphaF(pen.alphaF() * 0.5f);
            painter.setPen(pen);
            for (std::int64_t k = run.begin; k < run.end; ++k)
                painter.drawRect(QRectF(kMargin + k * cellWidth_ + 1.5, y + 2.5, cellWidth_ - 3, ascent_ - 3));
        } else {
            painter.setPen(pen);
            painter.drawText(
                QPointF(cells.left(), y + ascent_),
                QString::fromUtf16(rowBuffer_.data() + run.begin, static_cast<qsizetype>(run.end - run.begin)));
        }
    });
    // A selection that runs on past the line's end takes its break along: mark it with one cell.
    if (row.end == layout_.LineEnd(row.line) && selStart <= row.end && selEnd > row.end)
        painter.fillRect(QRectF(kMargin + n * cellWidth_, y, cellWidth_, lineHeight_), highlight);
}

std::int64_t TerminalView::positionAt(QPoint point) const {
    const std::int64_t row = firstVisibleRow() + (point.y() < 0 ? -1 : point.y() / lineHeight_);
    if (row >= layout_.RowCount()) return store_.Length();
    if (row < 0) return 0;
    const int column = static_cast<int>(std::lround((point.x() - kMargin) / cellWidth_));
    return layout_.PositionAt(row, std::max(column, 0));
}

std::int64_t TerminalView::nextPosition(std::int64_t pos) const {
    const std::int64_t line = layout_.LineOf(pos);
    if (pos < layout_.LineEnd(line)) return pos + 1;
    return line + 1 < layout_.LineCount() ? layout_.LineStart(line + 1) : pos;
}

std::int64_t TerminalView::previousPosition(std::int64_t pos) const {
    const std::int64_t line = layout_.LineOf(pos);
    if (pos > layout_.LineEnd(line)) return layout_.LineEnd(line);  // from inside a break
    if (pos > layout_.LineStart(line)) return pos - 1;
    return line > 0 ? layout_.LineEnd(line - 1) : pos;
}

void TerminalView::moveCursor(std::int64_t position, bool keepAnchor) {
    setSelection(keepAnchor ? anchor_ : position, position);
    ensureVisible(cursor_);
    if (keepAnchor) publishSelection();
}

void TerminalView::ensureVisible(std::int64_t position) {
    QScrollBar* bar = verticalScrollBar();
    const std::int64_t row = layout_.RowOf(position, nullptr);
    if (row < bar->value())
        bar->setValue(ClampToInt(row));
    else if (row >= bar->value() + visibleRowCount())
        bar->setValue(ClampToInt(row - visibleRowCount() + 1));
}

void TerminalView::selectWordAt(std::int64_t pos) {
    const std::int64_t line = layout_.LineOf(pos);
    const std::int64_t lineStart = layout_.LineStart(line);
    const std::int64_t lineEnd = layout_.LineEnd(line);
    std::int64_t start = std::clamp(pos, lineStart, lineEnd);
    std::int64_t end = start;
    while (start > lineStart && IsWordChar(store_.At(start - 1))) --start;
    while (end < lineEnd && IsWordChar(store_.At(end))) ++end;
    if (start == end && end < lineEnd) ++end;  // not in a word: take the one character
    setSelection(start, end);
    publishSelection();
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
    const auto rowMove = [&](std::int64_t delta) {
        int column = 0;
        const std::int64_t row = layout_.RowOf(cursor_, &column) + delta;
        if (row < 0) return std::int64_t{0};
        if (row >= layout_.RowCount()) return store_.Length();
        return layout_.PositionAt(row, column);
    };
    const WrapLayout::Row row = layout_.RowAt(layout_.RowOf(cursor_, nullptr));
    const std::int64_t page = visibleRowCount();
    struct Move {
        QKeySequence::StandardKey move, select;
        std::int64_t target;
    };
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, nextPosition(cursor_)},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, previousPosition(cursor_)},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, rowMove(1)},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, rowMove(-1)},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, rowMove(page)},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, rowMove(-page)},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, row.start},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, row.end},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 0},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, store_.Length()},
    };
    for (const Move& m : moves) {
        if (event->matches(m.move) || event->matches(m.select)) {
            moveCursor(m.target, event->matches(m.select));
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
    const std::int64_t pos = positionAt(event->position().toPoint());
    setSelection((event->modifiers() & Qt::ShiftModifier) ? anchor_ : pos, pos);
    dragging_ = true;
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge pulls more rows into sight.
    QScrollBar* bar = verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (point.y() >= viewport()->height())
        bar->setValue(bar->value() + 1);
    setSelection(anchor_, positionAt(point));
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        publishSelection();
    }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) selectWordAt(positionAt(event->position().toPoint()));
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createContextMenu(this));
    menu->exec(event->globalPos());
}

}  // namespace korvel::terminal
