// SPDX-License-Identifier: GPL-3.0-or-later
// The reset command and the line sequence of download mode, timed on the
// simulated board's clock, which the window's sleeps move.
#include <gtest/gtest.h>

#include "tests/app/simulated_board_window.h"

namespace korvel::app::testing {
namespace {

using std::chrono::milliseconds;

class ControlLines : public WindowWithSimulatedBoard {
protected:
    struct Change {
        BoardEventKind line;
        uint32_t value;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> Changes() const {
        std::vector<Change> changes;
        for (const auto& e : board->Events())
            if (e.kind == BoardEventKind::Dtr || e.kind == BoardEventKind::Rts) changes.push_back({e.kind, e.value});
        return changes;
    }
    std::vector<sim::SimTime> ChangeTimes() const {
        std::vector<sim::SimTime> times;
        for (const auto& e : board->Events())
            if (e.kind == BoardEventKind::Dtr || e.kind == BoardEventKind::Rts) times.push_back(e.at);
        return times;
    }
};

TEST_F(ControlLines, ResetIsOneDtrPulseThenTheProgramRuns) {
    ASSERT_TRUE(board);
    // Without a device the command is disabled, and its handler does nothing.
    form.MenuItemOperationResetClick(Cid::MenuItemOperationReset);
    EXPECT_TRUE(ui.LogLines().empty());
    EXPECT_TRUE(board->EventsOf(BoardEventKind::Dtr).empty());

    Connect();
    ASSERT_TRUE(window.PressShortcut("Ctrl+R"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Сброс выполнен успешно."});
    EXPECT_EQ(Changes(), (std::vector<Change>{{BoardEventKind::Dtr, 1}, {BoardEventKind::Dtr, 0}}));
    const auto times = ChangeTimes();
    EXPECT_GE(times[1] - times[0], milliseconds(20));
    EXPECT_EQ(Count(BoardEventKind::ProgramStarted), 1u);
    // No operation mode: the line keeps the user's speed and the window stays as it was.
    EXPECT_EQ(Count(BoardEventKind::BaudRate), 0u);
    EXPECT_EQ(passes, 0);
}

TEST_F(ControlLines, DownloadModeHoldsRtsAcrossTheResetTwentyMillisecondsApart) {
    Connect();
    ASSERT_TRUE(window.PressShortcut("Ctrl+E"));
    ASSERT_EQ(LastMessage(), "FLASH память успешно очищена.");

    // Download mode, then the reset that leaves the loader after the erase.
    EXPECT_EQ(Changes(), (std::vector<Change>{{BoardEventKind::Rts, 1},
                                              {BoardEventKind::Dtr, 1},
                                              {BoardEventKind::Dtr, 0},
                                              {BoardEventKind::Rts, 0},
                                              {BoardEventKind::Dtr, 1},
                                              {BoardEventKind::Dtr, 0}}));
    const auto times = ChangeTimes();
    for (size_t step : {0u, 1u, 2u, 4u}) EXPECT_GE(times[step + 1] - times[step], milliseconds(20)) << step;

    // What waited in the queue is dropped while the chip is held in reset.
    const auto purges = board->EventsOf(BoardEventKind::Purge);
    ASSERT_EQ(purges.size(), 1u);
    EXPECT_GE(purges[0].at, times[1]);
    EXPECT_LE(purges[0].at, times[2]);

    const auto loader = board->EventsOf(BoardEventKind::LoaderStarted);
    ASSERT_EQ(loader.size(), 1u);
    EXPECT_EQ(loader[0].at, times[2]);
    EXPECT_EQ(Count(BoardEventKind::ProgramStarted), 1u);
}

TEST_F(ControlLines, TheLineOperationsDoNothingWithoutADevice) {
    form.ResetTarget();
    form.EnterDownloadMode();
    form.DownloadLineOn();
    form.DownloadLineOff();
    EXPECT_TRUE(ui.LogLines().empty());
    EXPECT_EQ(ui.SleptMilliseconds(), 0);
    EXPECT_FALSE(board->Dtr());
    EXPECT_FALSE(board->Rts());

    Connect();
    form.DownloadLineOn();
    EXPECT_TRUE(board->Rts());
    form.DownloadLineOff();
    EXPECT_FALSE(board->Rts());
}

}  // namespace
}  // namespace korvel::app::testing
