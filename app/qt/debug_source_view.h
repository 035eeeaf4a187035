// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debugger panel's source pane: the lines of a file (or of the
// disassembly) in a fixed-pitch font, read-only but selectable, with a margin
// on the left that shows each line's number and a mark where a breakpoint is
// set. The line the program is at is highlighted. A click in the margin asks
// for a breakpoint to be set or cleared on that line.
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

namespace korvel::app {

class DebugSourceView final : public QPlainTextEdit {
public:
    explicit DebugSourceView(QWidget* parent);

    // Lines are UTF-8; text that did not change keeps its scroll position and
    // selection. `numbered`: the margin shows line numbers (not for the
    // disassembly, whose lines carry their addresses). False when nothing
    // changed.
    bool Show(const std::vector<std::string>& lines, bool numbered);
    // A mark per line; missing entries are no breakpoint.
    void SetBreakpoints(const std::vector<bool>& breakpoints);
    // Highlights the line (-1: none); `reveal` scrolls it into sight when it is
    // out of it, otherwise the view stays where the user left it.
    void SetCurrentLine(int line, bool reveal);
    int CurrentLine() const { return current_; }
    // Runs with the 0-based line whose margin was clicked.
    void OnMarginClick(std::function<void(int line)> clicked) { clicked_ = std::move(clicked); }

    // For tests and the panel's layout: the margin and where a line is in it.
    QWidget* Margin() const { return margin_; }
    QPoint MarginPoint(int line) const;
    bool HasBreakpointMark(int line) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class DebugSourceMargin;
    int MarginWidth() const;
    void PlaceMargin();
    void PaintMargin(QPaintEvent* event);
    // The line under a point of the margin; -1 below the last one.
    int LineAt(int y) const;
    void Highlight();

    QWidget* margin_ = nullptr;
    std::vector<std::string> lines_;
    std::vector<bool> breakpoints_;
    bool numbered_ = true;
    int current_ = -1;
    std::function<void(int)> clicked_;
};

}  // namespace korvel::app
