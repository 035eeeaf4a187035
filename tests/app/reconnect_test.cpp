// SPDX-License-Identifier: GPL-3.0-or-later
// "Переподключаться автоматически": the simulated board is unplugged and
// plugged back, and the window connects to it again by itself.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/terminal_fixtures.h"

namespace korvel::app::testing {
namespace {

class Reconnect : public TerminalWithSimulatedBoard {
protected:
    // Ticks until the window is connected again, at most `limit` ticks.
    bool TickUntilConnected(int limit) {
        for (int i = 0; i < limit && !window.Form().Device; ++i) window.Tick();
        return window.Form().Device != nullptr;
    }
};

TEST_F(Reconnect, WatchesForTheSameBoardAndConnectsAtTheUsersSpeed) {
    EXPECT_FALSE(ui.Menu(Cid::MenuItemConnectionAutoReconnect).checked);
    Connect(115200);
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionAutoReconnect));
    const size_t logBefore = ui.LogLines().size();

    sim->Unplug();
    window.Tick();
    ASSERT_FALSE(window.Form().Device);
    EXPECT_TRUE(ui.TimerRunning());         // watching
    EXPECT_FALSE(TickUntilConnected(100));  // not back yet
    sim->ClearEvents();
    sim->PlugIn();
    ASSERT_TRUE(TickUntilConnected(100));

    const std::vector<std::string> added = LogMessages(ui, logBefore);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.front(), "Устройство отключено: Виртуальный стенд ADuC842");
    EXPECT_EQ(added.back(), "Переподключено: Виртуальный стенд ADuC842");
    EXPECT_EQ(ui.Panel(0), "Подключено: Виртуальный стенд ADuC842");
    const auto speeds = sim->EventsOf(sim::BoardEventKind::BaudRate);
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.back().value, 115200u);
    EXPECT_TRUE(ui.MenuEnabled(Cid::MenuItemConnectionDisconnect));
    EXPECT_TRUE(ui.ControlEnabled(Cid::ButtonSerialSend));

    ui.SetEditText("AT");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    EXPECT_EQ(SentToBoard(), "AT\n");
}

TEST_F(Reconnect, UncheckingTheItemEndsTheWatchAndUncheckedThereIsNone) {
    Connect(9600);
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionAutoReconnect));
    sim->Unplug();
    window.Tick();
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionAutoReconnect));  // unchecks
    window.Tick();
    EXPECT_FALSE(ui.TimerRunning());
    sim->PlugIn();
    EXPECT_FALSE(TickUntilConnected(100));

    // Never checked: the window stays disconnected, as it always did.
    window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
    ASSERT_TRUE(window.Form().Device);
    sim->Unplug();
    window.Tick();
    EXPECT_FALSE(ui.TimerRunning());
}

}  // namespace
}  // namespace korvel::app::testing
