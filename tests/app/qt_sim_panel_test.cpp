// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual board's panel with real widgets: its menu item follows the
// connection, a switch pulls a pin low for the firmware to read, an LED
// follows the firmware's port write.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <chrono>
#include <cmath>
#include <string>

#include "app/qt/main_window.h"
#include "app/qt/sim_panel.h"
#include "programmer/hex_file.h"
#include "sim/backend/sim_backend.h"
#include "sim/board/board.h"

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
    const auto enabled = sim::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::Instant}).value();
    const auto& board = enabled.board;
    ASSERT_TRUE(board);
    board->SetFlash(PortsFirmware());
    {
        KorvelWindow window;
        window.Form().SetSimulator(enabled.controls);
        window.show();
        auto* item = window.findChild<QAction*>(ComponentName(Cid::MenuItemConnectionSimPanel));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("Па&нель виртуального стенда..."));
        EXPECT_FALSE(item->isEnabled());

        window.Form().ConnectDevice(sim::kSimulatorSerial);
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
        // Its fractions are written with a decimal comma, as the window's log writes them.
        const struct {
            const char* label;
            const char* shown;
        } fractions[] = {{"DAC0: ", R"(^DAC0: \d+,\d{3} В$)"},
                         {"DAC1: ", R"(^DAC1: \d+,\d{3} В$)"},
                         {"Частота ядра: ", R"(^Частота ядра: \d+,\d{6} МГц$)"}};
        for (const auto& f : fractions) {
            QString text;
            for (const QLabel* label : panel->findChildren<QLabel*>())
                if (label->text().startsWith(QString::fromUtf8(f.label))) text = label->text();
            EXPECT_TRUE(QRegularExpression(QString::fromUtf8(f.shown)).match(text).hasMatch())
                << f.label << ": " << text.toStdString();
        }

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
    sim::DisableSimulator();
}

// A student types a voltage: nothing is applied or reformatted while typing;
// Enter or leaving the field applies it, with a comma or a point, and the
// slider follows on the same 0..2.5 V range; above it the value is clipped.
TEST(QtSimPanel, TypedVoltsApplyOnEnterOrWhenTheFieldIsLeft) {
    const auto enabled = sim::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::Instant}).value();
    const auto& board = enabled.board;
    ASSERT_TRUE(board);
    {
        KorvelWindow window;
        window.Form().SetSimulator(enabled.controls);
        window.show();
        window.Form().ConnectDevice(sim::kSimulatorSerial);
        window.findChild<QAction*>(ComponentName(Cid::MenuItemConnectionSimPanel))->trigger();
        QPointer<SimPanel> panel = static_cast<SimPanel*>(window.findChild<QWidget*>("SimPanel"));
        ASSERT_TRUE(panel);
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.data(), 20000));
        QDoubleSpinBox* box = panel->AdcVolts(3);
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);

        struct Case {
            const char* typed;
            const char* shownWhileTyping;
            bool enter;  // otherwise Tab leaves the field
            double volts;
            const char* shown;
        };
        const Case cases[] = {
            {"1", "1", true, 1.0, "1,000"}, {"2,2", "2,2", false, 2.2, "2,200"}, {"1.25", "1,25", true, 1.25, "1,250"},
            {"3", "3", true, 2.5, "2,500"}, {"0,5", "0,5", false, 0.5, "0,500"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            const double before = board->AdcInput(3);
            box->setFocus();
            edit->selectAll();
            QTest::keyClicks(box, c.typed);
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.shownWhileTyping));
            EXPECT_EQ(board->AdcInput(3), before) << "applied while typing";
            QTest::keyClick(box, c.enter ? Qt::Key_Return : Qt::Key_Tab);
            if (!c.enter) {
                EXPECT_FALSE(box->hasFocus());
            }
            EXPECT_DOUBLE_EQ(board->AdcInput(3), c.volts);
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
            EXPECT_EQ(panel->AdcSlider(3)->value(), static_cast<int>(std::lround(c.volts * 1000)));
        }
        // The slider sets the number on the same range.
        panel->AdcSlider(3)->setValue(2500);
        EXPECT_DOUBLE_EQ(board->AdcInput(3), 2.5);
        EXPECT_DOUBLE_EQ(box->value(), 2.5);

        // An erased chip: dark LEDs, and the panel says why.
        EXPECT_TRUE(panel->NotRunning()->isVisibleTo(panel));
        EXPECT_FALSE(Lit(panel->Led(1, 0)));
        EXPECT_EQ(panel->Led(3, 2)->toolTip(), QStringLiteral("P3.2 (INT0)"));
        EXPECT_EQ(panel->Switch(1, 5)->toolTip(), QStringLiteral("P1.5 (ADC5) на землю"));
        window.Form().DisconnectDevice();
    }
    sim::DisableSimulator();
}

TEST(QtSimPanel, OpensBesideTheWindowWhereTheScreenHasRoom) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(400, 600);
    EXPECT_EQ(SimPanelPlace(QRect(100, 50, 660, 520), panel, screen), QPoint(768, 50));    // on the right
    EXPECT_EQ(SimPanelPlace(QRect(1200, 50, 660, 520), panel, screen), QPoint(792, 50));   // on the left
    EXPECT_EQ(SimPanelPlace(QRect(100, 700, 660, 520), panel, screen), QPoint(768, 480));  // kept on the screen
}

}  // namespace
}  // namespace korvel::app
