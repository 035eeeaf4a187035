// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a real pseudo-terminal: what a student meets when the board's
// cable is pulled or its lines do not answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/headless/headless_window.h"
#include "device/registry.h"
#include "ports/posix/serial_backend.h"
#include "tests/device/pty_pair.h"

namespace korvel::app::testing {
namespace {

using korvel::device::testing::PtyPair;

// Lists one port by its path and opens it as the command line's --port does.
class PathBackend final : public device::Backend {
public:
    explicit PathBackend(std::string path) : path_(std::move(path)) {}
    FT_STATUS List(std::vector<device::DeviceEntry>& out) override {
        device::DeviceEntry entry;
        entry.serialNumber = entry.description = entry.path = path_;
        out = {entry};
        return FT_OK;
    }
    FT_STATUS Open(const std::string& key, bool, std::unique_ptr<device::Port>& port) override {
        return serial_.Open(key, true, port);
    }

private:
    std::string path_;
    ports::posix::SerialBackend serial_;
};

class WindowOnPty : public ::testing::Test {
protected:
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto& line : ui.LogLines()) messages.push_back(line.substr(line.find("]: ") + 3));
        return messages;
    }

    PtyPair pty;
    device::ScopedBackend installed{std::make_shared<PathBackend>(pty.SlavePath())};
    HeadlessWindow window;
    HeadlessUi& ui = window.Ui();
};

TEST_F(WindowOnPty, FarEndClosedWhileConnectedIsAnUnplugAndDisconnects) {
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_EQ(ui.Panel(0), "Подключено: " + pty.SlavePath());
    pty.WriteFromFarEnd("hi");
    pty.HangUp();
    // Bytes that came before the hang-up may show; the tick then finds the line dead.
    window.Tick();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Подключено: " + pty.SlavePath(), "Устройство отключено: " + pty.SlavePath(),
                                        "Отключено: " + pty.SlavePath()}));
    EXPECT_EQ(ui.Panel(0), "Нет подключения");
    EXPECT_FALSE(ui.MenuEnabled(Cid::MenuItemConnectionDisconnect));
    EXPECT_FALSE(ui.MenuEnabled(Cid::MenuItemOperationReset));
    EXPECT_FALSE(ui.ControlEnabled(Cid::ButtonSerialSend));
    EXPECT_FALSE(ui.TimerRunning());
    EXPECT_EQ(window.Form().Device, nullptr);
    EXPECT_EQ(device::OpenHandleCount(), 0u);
}

TEST_F(WindowOnPty, FailedSendSaysWhyAfterItsOwnLine) {
    ASSERT_TRUE(window.ChooseDevice(0));
    pty.HangUp();
    ui.SetEditText("AT");
    ASSERT_TRUE(window.Click(Cid::ButtonSerialSend));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "Ошибка отправки: (status=4): FT_IO_ERROR.");
    EXPECT_EQ(messages[2].rfind("Причина: ", 0), 0u) << messages[2];
    EXPECT_NE(messages[2].find(pty.SlavePath()), std::string::npos) << messages[2];
    EXPECT_EQ(ui.EditText(), "AT");
}

TEST_F(WindowOnPty, ResetWhoseLineCallsFailIsNotReportedAsDone) {
    // A pseudo-terminal has no DTR to pulse.
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_TRUE(window.PressShortcut("Ctrl+R"));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "Ошибка сброса (status=17): FT_NOT_SUPPORTED.");
    // The cause keeps the system's own words.
    EXPECT_EQ(messages[2].rfind("Причина: " + pty.SlavePath(), 0), 0u) << messages[2];
    EXPECT_NE(messages[2].find("DTR"), std::string::npos) << messages[2];
}

}  // namespace
}  // namespace korvel::app::testing
