// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual board's panel item and notes in the window's logic: enabled
// only while the virtual board is connected; what the firmware uses that the
// board does not model is logged once.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/board/flash.h"
#include "tests/app/simulated_board_window.h"

namespace korvel::app {
namespace {

TEST(SimPanelMenu, FollowsTheVirtualBoardsConnectionAndLogsNotesOnce) {
    testing::SimulatedBoardWindow w;
    EXPECT_FALSE(w.ui.MenuEnabled(Cid::MenuItemConnectionSimPanel));
    sim::Flash flash;
    // MOV ADCCON1,#80h; MOV ADCCON2,#60h (DMA, continuous); SJMP $
    const uint8_t code[] = {0x75, 0xEF, 0x80, 0x75, 0xD8, 0x60, 0x80, 0xFE};
    ASSERT_TRUE(flash.ProgramBytes(0, code));
    w.board->SetFlash(flash);
    w.Connect();
    EXPECT_TRUE(w.ui.MenuEnabled(Cid::MenuItemConnectionSimPanel));

    ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionSimPanel));
    EXPECT_TRUE(w.ui.SimulatorPanel());
    ASSERT_TRUE(w.window.Choose(Cid::MenuItemOperationReset));
    // The terminal's polls let the firmware run, twice over the DMA write.
    for (int tick = 0; tick < 3; ++tick) w.form.TimerQueueReaderTimer(Cid::TimerQueueReader);
    ASSERT_TRUE(w.window.Choose(Cid::MenuItemOperationReset));
    for (int tick = 0; tick < 3; ++tick) w.form.TimerQueueReaderTimer(Cid::TimerQueueReader);
    const auto messages = w.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Виртуальный стенд: режим DMA АЦП не моделируется"), 1)
        << ::testing::PrintToString(messages);

    ASSERT_TRUE(w.window.Choose(Cid::MenuItemConnectionDisconnect));
    EXPECT_FALSE(w.ui.MenuEnabled(Cid::MenuItemConnectionSimPanel));
    EXPECT_FALSE(w.ui.SimulatorPanel());
}

}  // namespace
}  // namespace korvel::app
