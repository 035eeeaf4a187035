// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal pane's viewport without a toolkit: what stays in sight as text
// comes and the width changes, where keys, clicks and drags put the caret and
// the selection, and how wheel turns add up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/terminal_viewport.h"

namespace korvel::terminal {
namespace {

constexpr int kCell = 10;

// A viewport of `columns` x `rows` cells of 10 x 10 pixels.
struct Pane {
    Pane(int columns, int rows) {
        view.SetCell(kCell, kCell);
        Size(columns, rows);
    }
    void Size(int columns, int rows) { view.Resize(2 * Viewport::kMargin + columns * kCell, rows * kCell); }
    void Lines(int from, int to, bool scrollToEnd) {
        for (int i = from; i < to; ++i) view.Append(u"line " + Number(i) + u"\n", scrollToEnd);
    }
    static std::u16string Number(int i) {
        std::u16string s;
        for (char c : std::to_string(i)) s += static_cast<char16_t>(c);
        return s;
    }
    // The text of the top row in sight.
    std::u16string TopText() const {
        const WrapLayout::Row row = view.Layout().RowAt(view.Top());
        return view.TextRange(row.start, row.end);
    }
    // A point inside the left half of the cell of `position`, where a click puts the caret.
    std::pair<int, int> PointAt(std::int64_t position) const {
        const Viewport::Cell cell = view.CellOf(position);
        return {Viewport::kMargin + cell.column * kCell + 2, static_cast<int>(cell.row) * kCell + kCell / 2};
    }

    Viewport view;
};

TEST(TerminalViewport, AppendFollowsTheEndOnlyWhenAskedAndSaysWhenRowsInSightChanged) {
    Pane p(20, 5);
    p.Lines(0, 50, true);
    EXPECT_EQ(p.view.Top(), p.view.MaxTop());
    EXPECT_EQ(p.view.Top(), 51 - 5);  // 50 lines and the empty one after the last break

    p.view.ScrollTo(10);
    EXPECT_FALSE(p.view.Append(u"far below\n", false));
    EXPECT_EQ(p.view.Top(), 10);
    EXPECT_TRUE(p.view.Append(u"end", true));
    EXPECT_EQ(p.view.Top(), p.view.MaxTop());

    // With the last row in sight an append shows at once.
    Pane q(20, 5);
    EXPECT_TRUE(q.view.Append(u"a", false));
    EXPECT_FALSE(q.view.Append(u"", true));

    q.view.Clear();
    EXPECT_EQ(q.view.Length(), 0);
    EXPECT_EQ(q.view.Top(), 0);
    EXPECT_FALSE(q.view.HasSelection());
}

// Lines of 30 characters, two rows each at 20 columns.
void LongLines(Pane& p) {
    for (int i = 0; i < 40; ++i) p.view.Append(u"#" + Pane::Number(i + 100) + std::u16string(26, u'.') + u"\n", true);
}

TEST(TerminalViewport, RelayoutKeepsTheEndInSightIfItWasAndOtherwiseTheTopText) {
    struct Case {
        const char* name;
        bool atEnd;
        int columns;
    };
    const Case cases[] = {
        {"EndNarrower", true, 10}, {"EndWider", true, 40}, {"TopNarrower", false, 10}, {"TopWider", false, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pane p(20, 6);
        LongLines(p);
        if (!c.atEnd) p.view.ScrollTo(30);  // the first row of line 115
        const std::u16string top = p.TopText().substr(0, 4);
        p.Size(c.columns, 6);
        EXPECT_EQ(p.view.Layout().Columns(), c.columns);
        if (c.atEnd) {
            EXPECT_EQ(p.view.Top(), p.view.MaxTop());
        } else {
            EXPECT_EQ(p.TopText().substr(0, 4), top);
        }
    }

    // A new cell size re-wraps as a new width does.
    Pane p(20, 6);
    LongLines(p);
    p.view.SetCell(20, kCell);
    EXPECT_EQ(p.view.Layout().Columns(), 10);
    EXPECT_EQ(p.view.Top(), p.view.MaxTop());
}

TEST(TerminalViewport, KeysMoveTheCaretAndExtendTheSelection) {
    struct Step {
        CaretMove move;
        bool extend;
        std::u16string selected;  // the text between anchor and caret afterwards
        std::int64_t caret;
    };
    // Rows of 10: "0123456789", "abcdefghij", "klm", "second", "third".
    Pane p(10, 2);
    p.view.Append(u"0123456789abcdefghijklm\r\nsecond\r\nthird", false);
    const Step steps[] = {
        {CaretMove::NextChar, true, u"0", 1},
        {CaretMove::NextLine, true, u"0123456789a", 11},
        {CaretMove::EndOfRow, true, u"0123456789abcdefghij", 20},
        {CaretMove::PreviousChar, false, u"", 19},
        {CaretMove::StartOfRow, false, u"", 10},
        {CaretMove::EndOfText, false, u"", 38},
        {CaretMove::StartOfRow, true, u"third", 33},
        // Over a whole CR LF at once, both ways.
        {CaretMove::PreviousChar, true, u"\r\nthird", 31},
        {CaretMove::PreviousChar, false, u"", 30},
        {CaretMove::NextChar, false, u"", 31},
        {CaretMove::NextChar, false, u"", 33},
        {CaretMove::PreviousLine, false, u"", 25},
        {CaretMove::PreviousPage, true, u"abcdefghijklm\r\n", 10},
        {CaretMove::NextPage, false, u"", 25},
        {CaretMove::NextPage, false, u"", 38},
        {CaretMove::StartOfText, true, u"0123456789abcdefghijklm\r\nsecond\r\nthird", 0},
    };
    for (const Step& s : steps) {
        p.view.MoveCaret(s.move, s.extend);
        SCOPED_TRACE(static_cast<int>(s.move));
        EXPECT_EQ(p.view.SelectedText(), s.selected);
        EXPECT_EQ(p.view.Caret(), s.caret);
        // The caret's row is in sight after every move.
        const std::int64_t row = p.view.CellOf(s.caret).row;
        EXPECT_GE(row, 0);
        EXPECT_LT(row, p.view.VisibleRows());
    }
}

TEST(TerminalViewport, DoubleClickTakesTheWordOrTheOneCharacter) {
    struct Case {
        std::int64_t position;
        std::u16string word;
    };
    const std::u16string text = u"ab_1 Привет, x!\r\n\r\nnext";
    const Case cases[] = {
        {0, u"ab_1"},   {3, u"ab_1"},    {4, u"ab_1"},  // the end of a word still takes it
        {7, u"Привет"}, {11, u"Привет"},                // right after the word, at the comma
        {12, u" "},                                     // not in a word
        {14, u"x"},     {15, u""},       {16, u""},     // after "x!", at the line's end and inside its break
        {18, u""},      {19, u"next"},
    };
    Pane p(80, 4);
    p.view.Append(text, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        p.view.SelectWordAt(c.position);
        EXPECT_EQ(p.view.SelectedText(), c.word);
    }
    // A binding may bring its own idea of a letter.
    Viewport digitsOnly([](char16_t c) { return c >= u'0' && c <= u'9'; });
    digitsOnly.SetCell(kCell, kCell);
    digitsOnly.Resize(400, 40);
    digitsOnly.Append(u"ab12cd", false);
    digitsOnly.SelectWordAt(3);
    EXPECT_EQ(digitsOnly.SelectedText(), u"12");
}

TEST(TerminalViewport, MouseSelectsAndDragsPastTheEdgesScroll) {
    Pane p(20, 3);
    p.view.Append(u"hello world\r\nsecond line", false);
    auto [x, y] = p.PointAt(6);
    p.view.Press(x, y, false);
    std::tie(x, y) = p.PointAt(16);
    p.view.DragTo(x, y);
    EXPECT_TRUE(p.view.Release());
    EXPECT_FALSE(p.view.Release());
    EXPECT_EQ(p.view.SelectedText(), u"world\r\nsec");
    // Shift+click moves the caret and keeps the anchor.
    std::tie(x, y) = p.PointAt(2);
    p.view.Press(x, y, true);
    p.view.Release();
    EXPECT_EQ(p.view.SelectedText(), u"llo ");
    // Right of a row's end, and below the text.
    p.view.Press(190, 5, false);
    EXPECT_EQ(p.view.Caret(), 11);
    p.view.Press(5, 29, false);
    EXPECT_EQ(p.view.Caret(), p.view.Length());
    p.view.Release();

    // A drag outside the pane pulls rows into sight one at a time and selects up to the edge.
    Pane q(20, 3);
    q.Lines(0, 20, false);
    q.view.ScrollTo(5);
    q.view.Press(5, 5, false);
    const std::int64_t anchor = q.view.Anchor();
    q.view.DragTo(5, 40);
    q.view.DragTo(5, 40);
    EXPECT_EQ(q.view.Top(), 7);
    q.view.DragTo(5, -1);
    EXPECT_EQ(q.view.Top(), 6);
    EXPECT_EQ(q.view.Caret(), q.view.Layout().RowAt(5).start);
    EXPECT_EQ(q.view.Anchor(), anchor);
    q.view.Release();
    q.view.DragTo(5, 40);  // no drag, no scroll
    EXPECT_EQ(q.view.Top(), 6);
}

TEST(TerminalViewport, SelectedBreakIsMarkedOnlyWhereTheSelectionRunsPastIt) {
    Pane p(4, 4);
    p.view.Append(u"abcdef\nxy", false);  // rows "abcd", "ef", "xy"
    struct Case {
        std::int64_t anchor, caret;
        bool marks[3];
    };
    const Case cases[] = {
        {0, 6, {false, false, false}},  // up to the break, not over it
        {0, 7, {false, true, false}},  {5, 9, {false, true, false}},
        {8, 9, {false, false, false}}, {9, 0, {false, true, false}},  // backwards alike
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        p.view.SetSelection(c.anchor, c.caret);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(p.view.BreakSelected(p.view.Layout().RowAt(row)), c.marks[row]);
    }
}

TEST(TerminalViewport, WheelTurnsAddUpToWholeRows) {
    struct Case {
        const char* name;
        int rowsPerNotch;
        std::vector<int> deltas;
        std::vector<std::int64_t> rows;
    };
    const Case cases[] = {
        {"OneNotchBackwards", 3, {-120}, {3}},
        {"OneNotchForwards", 3, {120}, {-3}},
        {"ThirdsOfANotch", 3, {-40, -40, -40}, {1, 1, 1}},
        {"SmallStepsAddUp", 1, {-40, -40, -40, -40}, {0, 0, 1, 0}},
        {"TurningBackStartsOver", 1, {-100, 60, 60}, {0, 0, -1}},
        {"FiveLinesANotch", 5, {-60, -60}, {2, 3}},
        {"NoScrolling", 0, {-120}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport view;
        std::vector<std::int64_t> rows;
        for (int d : c.deltas) rows.push_back(view.WheelRows(d, c.rowsPerNotch));
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
}  // namespace korvel::terminal
