// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/terminal_text_store.h"
#include "terminal/terminal_wrap.h"

namespace korvel::terminal {
namespace {

struct Laid {
    TextStore store;
    WrapLayout layout;

    Laid(const std::vector<std::u16string>& pieces, int columns) {
        layout.SetColumns(columns);
        for (const auto& p : pieces) {
            store.Append(p);
            layout.Update(store);
        }
    }
    std::vector<std::u16string> Rows() const {
        std::vector<std::u16string> rows;
        for (std::int64_t r = 0; r < layout.RowCount(); ++r) {
            const WrapLayout::Row row = layout.RowAt(r);
            std::u16string text;
            store.CopyRange(row.start, row.end - row.start, text);
            rows.push_back(text);
        }
        return rows;
    }
};

struct WrapCase {
    const char* name;
    std::vector<std::u16string> pieces;
    int columns;
    std::vector<std::u16string> rows;
    std::int64_t lines;
    friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class WrapLayoutTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapLayoutTest, BreaksAndWraps) {
    const WrapCase& c = GetParam();
    const Laid laid(c.pieces, c.columns);
    EXPECT_EQ(laid.Rows(), c.rows);
    EXPECT_EQ(laid.layout.LineCount(), c.lines);
    EXPECT_EQ(laid.layout.RowCount(), static_cast<std::int64_t>(c.rows.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapLayoutTest,
    testing::Values(WrapCase{"Empty", {}, 10, {u""}, 1},
                    WrapCase{"LongLineWraps",
                             {std::u16string(10, 'x') + std::u16string(10, 'y') + u"zzzzz"},
                             10,
                             {u"xxxxxxxxxx", u"yyyyyyyyyy", u"zzzzz"},
                             1},
                    WrapCase{
                        "ExactFitTakesNoExtraRow", {std::u16string(20, 'x')}, 10, {u"xxxxxxxxxx", u"xxxxxxxxxx"}, 1},
                    WrapCase{"LongLineInManyAppends",
                             {u"0123", u"4567", u"89ab", u"cdef", u"g"},
                             5,
                             {u"01234", u"56789", u"abcde", u"fg"},
                             1},
                    WrapCase{"CrLf", {u"abc\r\ndef"}, 10, {u"abc", u"def"}, 2},
                    WrapCase{"LoneLf", {u"abc\ndef"}, 10, {u"abc", u"def"}, 2},
                    WrapCase{"LoneCr", {u"abc\rdef"}, 10, {u"abc", u"def"}, 2},
                    WrapCase{"LfCrIsOneBreak", {u"abc\n\rdef\n\r"}, 10, {u"abc", u"def", u""}, 3},
                    WrapCase{"CrThenCrLfIsTwoBreaks", {u"AT\r\r\nOK"}, 10, {u"AT", u"", u"OK"}, 3},
                    WrapCase{"DoubleLfIsAnEmptyLine", {u"a\n\nb"}, 10, {u"a", u"", u"b"}, 3},
                    WrapCase{"CrLfSplitBetweenAppends", {u"a\r", u"\nb"}, 10, {u"a", u"b"}, 2},
                    WrapCase{"LfCrSplitBetweenAppends", {u"a\n", u"\rb"}, 10, {u"a", u"b"}, 2},
                    WrapCase{"TrailingBreakOpensAnEmptyLine", {u"abc\r\n"}, 10, {u"abc", u""}, 2},
                    WrapCase{"ControlCharsTakeOneCellEach", {u"\x01\x02\t\x1b[0m"}, 4, {u"\x01\x02\t\x1b", u"[0m"}, 1},
                    WrapCase{"WrappedLineThenShortOne",
                             {std::u16string(25, 'x') + u"\nyy"},
                             10,
                             {u"xxxxxxxxxx", u"xxxxxxxxxx", u"xxxxx", u"yy"},
                             2}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

std::u16string RandomText(std::mt19937& gen, size_t n) {
    static constexpr char16_t kAlphabet[] = u"ab\r\n\r\nxyz";
    std::uniform_int_distribution<size_t> pick(0, std::size(kAlphabet) - 2);
    std::u16string s;
    for (size_t i = 0; i < n; ++i) s += kAlphabet[pick(gen)];
    return s;
}

std::vector<std::u16string> RandomPieces(std::mt19937& gen, const std::u16string& text) {
    std::vector<std::u16string> pieces;
    std::uniform_int_distribution<size_t> len(1, 7);
    for (size_t at = 0; at < text.size();) {
        const size_t n = std::min(len(gen), text.size() - at);
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}

// However the text arrives, and whatever width it was laid out at before, the
// rows are the same as when it is laid out whole at the final width.
TEST(WrapLayoutProperty, PiecesAndWidthChangesGiveTheSameRows) {
    std::mt19937 gen(42);
    for (int round = 0; round < 50; ++round) {
        const std::u16string text = RandomText(gen, 400);
        const Laid whole({text}, 3);
        const auto pieces = RandomPieces(gen, text);
        Laid changed(std::vector<std::u16string>(pieces.begin(), pieces.begin() + pieces.size() / 2), 7);
        changed.layout.SetColumns(3);
        for (size_t i = pieces.size() / 2; i < pieces.size(); ++i) {
            changed.store.Append(pieces[i]);
            changed.layout.Update(changed.store);
        }
        ASSERT_EQ(changed.Rows(), whole.Rows()) << "round " << round;
    }
}

// A caret placed at any position outside a break is found again at its cell.
TEST(WrapLayoutProperty, PositionsAndCellsRoundTrip) {
    std::mt19937 gen(7);
    const std::u16string text = RandomText(gen, 2000);
    for (int columns : {1, 3, 10}) {
        const Laid laid({text}, columns);
        for (std::int64_t pos = 0; pos <= static_cast<std::int64_t>(text.size()); ++pos) {
            const std::int64_t line = laid.layout.LineOf(pos);
            if (pos > laid.layout.LineEnd(line)) continue;  // inside a break
            int column = -1;
            const std::int64_t row = laid.layout.RowOf(pos, &column);
            ASSERT_GE(column, 0);
            ASSERT_LE(column, columns);
            ASSERT_EQ(laid.layout.PositionAt(row, column), pos) << "columns " << columns << " pos " << pos;
        }
    }
}

TEST(TextStore, ReadsBackAcrossChunks) {
    TextStore store;
    std::u16string all;
    std::mt19937 gen(1);
    while (all.size() < 3 * TextStore::kChunkSize + 17) {
        const std::u16string piece = RandomText(gen, 1000 + gen() % 50000);
        store.Append(piece);
        all += piece;
    }
    ASSERT_EQ(store.Length(), static_cast<std::int64_t>(all.size()));
    std::u16string visited;
    store.ForEachChunk([&](std::u16string_view chunk) { visited += chunk; });
    EXPECT_EQ(visited, all);
    std::u16string range;
    store.CopyRange(TextStore::kChunkSize - 5, 10, range);
    EXPECT_EQ(range, all.substr(TextStore::kChunkSize - 5, 10));
    store.CopyRange(static_cast<std::int64_t>(all.size()) - 3, 100, range);  // clamped at the end
    EXPECT_EQ(range, all.substr(all.size() - 3));
    EXPECT_EQ(store.At(2 * TextStore::kChunkSize), all[2 * TextStore::kChunkSize]);
    store.Clear();
    EXPECT_EQ(store.Length(), 0);
}

}  // namespace
}  // namespace korvel::terminal
