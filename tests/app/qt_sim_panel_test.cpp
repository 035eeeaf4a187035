// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual board's panel with real widgets: its menu item follows the
// connection, a switch pulls a pin low for the firmware to read, an LED
// follows the firmware's port write.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <string>

#include "app/qt/main_window.h"
#include "app/qt/sim_panel.h"
#include "programmer/hex_file.h"
#include "sim/board/board.h"
#include "sim/device/sim_backend.h"

namespace korvel::app {
namespace {

sim::Flash PortsFirmware() {
    const programmer::HexFile file = programmer::ReadHexFile(std::string(KORVEL_CHIP_FIXTURES) + "/ports.hex");
    EXPECT_TRUE(file.ok()) << file.error();
    sim::Flash flash;
    for (const auto& r : file.value())
        if (r.record.type == 0) flash.ProgramBytes(r.record.address, std::span(r.record.data, r.record.count));
    return flash;
}

bool Lit(QLabel* led) { return led->property("lit").toBool(); }

TEST(QtSimPanel, SwitchPullsAPinTheFirmwareReadsAndLedsFollowItsPorts) {
    const auto board = device::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::Instant}).value();
    ASSERT_TRUE(board);
    board->SetFlash(PortsFirmware());
    {
        KorvelWindow window;
        window.show();
        auto* item = window.findChild<QAction*>(ComponentName(Cid::MenuItemConnectionSimPanel));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("Панель виртуального стенда..."));
        EXPECT_FALSE(item->isEnabled());

        window.Form().ConnectDevice(device::kSimulatorSerial);
        EXPECT_TRUE(item->isEnabled());
        window.Form().ResetTarget();  // into the ports firmware
        item->trigger();
        // No meta-object of its own: found by name.
        QPointer<SimPanel> panel = static_cast<SimPanel*>(window.findChild<QWidget*>("SimPanel"));
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(panel->isModal());

        board->AdvanceBy(std::chrono::milliseconds(10));
        panel->Refresh();
        EXPECT_TRUE(Lit(panel->Led(2, 2)));
        EXPECT_TRUE(Lit(panel->Led(0, 0)));

        panel->Switch(3, 2)->click();  // P3.2 (INT0) to ground
        board->AdvanceBy(std::chrono::milliseconds(10));
        panel->Refresh();
        EXPECT_FALSE(Lit(panel->Led(3, 2)));
        EXPECT_FALSE(Lit(panel->Led(2, 2))) << "the firmware copies P3 to P2";
        EXPECT_FALSE(Lit(panel->Led(0, 0))) << "the INT0 handler writes P0";
        EXPECT_TRUE(Lit(panel->Led(0, 1)));

        panel->Switch(3, 2)->click();
        board->AdvanceBy(std::chrono::milliseconds(10));
        // The panel's own timer shows it, without being asked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Lit(panel->Led(2, 2)); }, 10000));

        window.Form().DisconnectDevice();
        EXPECT_FALSE(item->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 10000));
    }
    device::DisableSimulator();
}

}  // namespace
}  // namespace korvel::app
