// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "terminal/terminal_row_runs.h"

namespace korvel::terminal {
namespace {

struct RunsCase {
    const char* name;
    std::u16string row;
    std::int64_t rowStart, selStart, selEnd;
    // Each run as <S selected | - not><c control | t text><length>, in order.
    std::string runs;
    friend void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }
};

class RowRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(RowRunsTest, SplitsWhereTheLookChangesAndCoversEveryCellOnce) {
    const RunsCase& c = GetParam();
    std::string runs;
    std::int64_t next = 0;
    ForEachRowRun(c.row, c.rowStart, c.selStart, c.selEnd, [&](const RowRun& run) {
        EXPECT_EQ(run.begin, next) << "runs leave a gap or overlap";
        next = run.end;
        if (!runs.empty()) runs += ' ';
        runs += std::string(run.selected ? "S" : "-") + (run.control ? "c" : "t") + std::to_string(run.end - run.begin);
    });
    EXPECT_EQ(next, static_cast<std::int64_t>(c.row.size()));
    EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowRunsTest,
    testing::Values(RunsCase{"EmptyRowHasNoRuns", u"", 0, 0, 5, ""},
                    RunsCase{"PlainRowIsOneRun", u"Привет", 40, 0, 0, "-t6"},
                    // The row starts at text position 100: the selection 102..104 is its cells 2 and 3.
                    RunsCase{"SelectionInsideARowFurtherOn", u"abcdef", 100, 102, 104, "-t2 St2 -t2"},
                    RunsCase{"SelectionEndingBeforeTheRowTouchesNothing", u"abc", 10, 3, 10, "-t3"},
                    RunsCase{"ControlCharactersApart", u"a\tb\x7F\x01", 0, 0, 0, "-t1 -c1 -t1 -c2"},
                    RunsCase{"SelectionAcrossAControlCharacter", u"ab\rcd", 0, 1, 4, "-t1 St1 Sc1 St1 -t1"},
                    RunsCase{"SelectionPastBothEnds", u"abc", 5, 0, 50, "St3"}),
    [](const testing::TestParamInfo<RunsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvel::terminal
