// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/debug_source_view.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

#include "app/qt/qt_text.h"

namespace korvel::app {

namespace {

// Shows a read-only listing with a margin widget beside the text, and turns left clicks in that
// margin into line numbers for a callback. Show replaces the text, while SetBreakpoints and
// SetCurrentLine change the marks; whatever changes, the margin is asked to repaint. The margin
// keeps only a pointer to the view: its width, painting and hit testing all go back to the view,
// which finds line positions from the text blocks. Show forgets the current line when the text
// changes, so SetCurrentLine has to come after it.
const QColor kCurrentLineColor(255, 236, 150);
const QColor kBreakpointColor(200, 40, 40);
const QColor kArrowColor(230, 170, 0);

}  // namespace

// The strip left of the text: it draws and takes clicks for the view.
class DebugSourceMargin final : public QWidget {
public:
    explicit DebugSourceMargin(DebugSourceView* view) : QWidget(view), view_(view) {
        setObjectName(QStringLiteral("DebugSourceMargin"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Щелчок на этом поле у строки ставит или снимает на ней точку останова"));
    }
    QSize sizeHint() const override { return {view_->MarginWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_->PaintMargin(event); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const int line = view_->LineAt(static_cast<int>(event->position().y()));
        // A click below the last line gives -1 and is dropped, as is one made before a callback
        // was set.
        if (line >= 0 && view_->clicked_) view_->clicked_(line);
    }

private:
    DebugSourceView* view_;
};

DebugSourceView::DebugSourceView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("DebugSource"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    margin_ = new DebugSourceMargin(this);
    // The view emits this when its viewport scrolls or needs repainting. Following both keeps the
    // numbers level with their lines; a scroll moves the pixels already drawn, so only the
    // uncovered strip is painted again.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            margin_->scroll(0, dy);
        else
            margin_->update(0, rect.y(), margin_->width(), rect.height());
    });
    PlaceMargin();
}

// The numbers' width follows the count of lines.
void DebugSourceView::PlaceMargin() {
    // The viewport margin frees the space at the left, and the strip, a child of the view and not
    // of the viewport, is laid over it. Both use MarginWidth, so they must be set together.
    setViewportMargins(MarginWidth(), 0, 0, 0);
    const QRect inside = contentsRect();
    margin_->setGeometry(inside.left(), inside.top(), MarginWidth(), inside.height());
}

int DebugSourceView::MarginWidth() const {
    const QFontMetrics metrics(font());
    // 1200 lines need four digits; an empty listing counts as one line and still gets one digit.
    // An unnumbered listing gets none.
    const int digits = numbered_ ? static_cast<int>(QString::number(std::max<size_t>(lines_.size(), 1)).size()) : 0;
    // The breakpoint's and the arrow's squares, the numbers, a gap before the text.
    return 2 * metrics.height() + 4 + metrics.horizontalAdvance(QLatin1Char('9')) * digits + 8;
}

bool DebugSourceView::Show(const std::vector<std::string>& lines, bool numbered) {
    if (lines == lines_ && numbered == numbered_) return false;
    lines_ = lines;
    numbered_ = numbered;
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Separators go between lines only, so block i of the document is lines[i]; a newline
        // after the last would add an empty block. The match also relies on no line containing a
        // newline itself.
        if (i > 0) text += QLatin1Char('\n');
        text += ToQString(lines[i]);
    }
    setPlainText(text);
    PlaceMargin();
    // The old index belonged to the old text. Breakpoint marks, by contrast, stay until
    // SetBreakpoints replaces them.
    current_ = -1;
    margin_->update();
    return true;
}

void DebugSourceView::SetBreakpoints(const std::vector<bool>& breakpoints) {
    if (breakpoints == breakpoints_) return;
    breakpoints_ = breakpoints;
    margin_->update();
}

bool DebugSourceView::HasBreakpointMark(int line) const {
    return line >= 0 && line < static_cast<int>(breakpoints_.size()) && breakpoints_[static_cast<size_t>(line)];
}

void DebugSourceView::SetCurrentLine(int line, bool reveal) {
    current_ = line;
    Highlight();
    margin_->update();
    if (!reveal || line < 0 || line >= document()->blockCount()) return;
    // Without wrapping, the scroll bar counts lines.
    QScrollBar* bar = verticalScrollBar();
    const int first = bar->value();
    // Both lower limits of 1 guard the arithmetic: no division by zero, and at least one line
    // counted as shown in a very low viewport.
    const int shown = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    if (line < first || line >= first + shown) bar->setValue(std::max(0, line - shown / 3));
}

void DebugSourceView::Highlight() {
    QList<QTextEdit::ExtraSelection> selections;
    const QTextBlock block = document()->findBlockByNumber(current_);
    if (current_ >= 0 && block.isValid()) {
        QTextEdit::ExtraSelection current;
        current.format.setBackground(kCurrentLineColor);
        current.format.setProperty(QTextFormat::FullWidthSelection, true);
        // The cursor selects no text; the full-width property alone makes the whole row coloured.
        current.cursor = QTextCursor(block);
        selections.append(current);
    }
    // With no current line the list is empty, which removes the previous highlight.
    setExtraSelections(selections);
}

void DebugSourceView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    PlaceMargin();
}

int DebugSourceView::LineAt(int y) const {
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        // Block geometry is in document coordinates; contentOffset moves it to the viewport's. The
        // margin starts at the same height as the viewport, so y can be compared directly.
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > y) break;
        if (y < box.bottom()) return block.blockNumber();
    }
    return -1;
}

QPoint DebugSourceView::MarginPoint(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return {};
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    return {margin_->width() / 2, static_cast<int>(box.center().y())};
}

void DebugSourceView::PaintMargin(QPaintEvent* event) {
    // A widget may be painted only during its own paint event, so this is to be called from the
    // margin's paintEvent; elsewhere use margin_->update().
    QPainter painter(margin_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const int markSide = fontMetrics().height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > event->rect().bottom()) break;
        const int line = block.blockNumber();
        // The columns must agree with MarginWidth. At a font height of 16 the breakpoint takes x 2
        // to 18, the arrow 18 to 34, and the number runs from 34 to 8 pixels before the edge.
        const QRectF mark(2, box.top() + (box.height() - markSide) / 2, markSide, markSide);
        if (HasBreakpointMark(line)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kBreakpointColor);
            painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
        }
        if (line == current_) {
            // An arrow beside the mark, as debuggers point at the next line to run.
            const QRectF a = mark.translated(markSide, 0).adjusted(1, 3, -2, -3);
            QPainterPath arrow;
            arrow.moveTo(a.left(), a.top() + a.height() * 0.3);
            arrow.lineTo(a.center().x(), a.top() + a.height() * 0.3);
            arrow.lineTo(a.center().x(), a.top());
            arrow.lineTo(a.right(), a.center().y());
            arrow.lineTo(a.center().x(), a.bottom());
            arrow.lineTo(a.center().x(), a.top() + a.height() * 0.7);
            arrow.lineTo(a.left(), a.top() + a.height() * 0.7);
            arrow.closeSubpath();
            painter.setPen(QPen(Qt::black, 0.8));
            painter.setBrush(kArrowColor);
            painter.drawPath(arrow);
        }
        if (numbered_) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            const QRectF number(mark.right() + markSide, box.top(), margin_->width() - mark.right() - markSide - 8,
                                box.height());
            painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
        }
    }
}

}  // namespace korvel::app
