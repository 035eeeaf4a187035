// SPDX-License-Identifier: GPL-3.0-or-later
// The device menu, connecting and disconnecting, over the scripted device double.
#include <gtest/gtest.h>

#include "device/registry.h"
#include "ports/rfc2217/rfc2217.h"

#include "tests/app/log_messages.h"
#include "tests/app/window_with_boards.h"
#include "tests/support/sockets.h"
#include "tests/support/system.h"

namespace korvel::app::testing {
namespace {

constexpr const char* kStamp = "[2015-03-07 14:05:09.042]: ";

class Connection : public WindowWithBoards {
protected:
    Cid DeviceItem(int index) { return ui.MenuItemAt(Cid::MenuItemConnectionConnect, index); }

    std::vector<std::string> Log() {
        std::vector<std::string> messages;
        for (const auto& line : ui.LogLines()) {
            EXPECT_EQ(line.rfind(kStamp, 0), 0u) << line;
            messages.push_back(line.substr(std::string(kStamp).size()));
        }
        return messages;
    }

    void ExpectConnectedControls(bool connected) {
        for (Cid command : {Cid::MenuItemConnectionDisconnect, Cid::MenuItemOperationReset,
                            Cid::MenuItemOperationChipErase, Cid::MenuItemOperationFlash})
            EXPECT_EQ(ui.MenuEnabled(command), connected) << static_cast<int>(command);
        EXPECT_EQ(ui.ControlEnabled(Cid::ButtonSerialSend), connected);
        EXPECT_EQ(ui.TimerRunning(), connected);
    }
};

TEST_F(Connection, MenuFollowsTheAttachedDevicesEachTimeItOpens) {
    ASSERT_TRUE(window.OpenMenu(Cid::MenuItemConnection));
    EXPECT_FALSE(ui.MenuEnabled(Cid::MenuItemConnectionConnect));
    EXPECT_EQ(ui.MenuItemCount(Cid::MenuItemConnectionConnect), 0);
    EXPECT_EQ(ui.Panel(0), "Не найдены устройства");

    AddBoard("A1", "Стенд ADuC842");
    AddBoard("A2", "Стенд ADuC842");
    AddBoard("A3", "");  // no description: no item
    ASSERT_TRUE(window.OpenMenu(Cid::MenuItemConnection));
    EXPECT_TRUE(ui.MenuEnabled(Cid::MenuItemConnectionConnect));
    EXPECT_EQ(ui.ChildCaptions(Cid::MenuItemConnectionConnect),
              (std::vector<std::string>{"Стенд ADuC842", "Стенд ADuC842"}));
    EXPECT_EQ(ui.MenuHint(DeviceItem(0)), "A1");
    EXPECT_EQ(ui.MenuHint(DeviceItem(1)), "A2");
    // Found devices leave the panel as it was.
    EXPECT_EQ(ui.Panel(0), "Не найдены устройства");
    EXPECT_TRUE(Log().empty());

    // Reopening replaces the items rather than adding to them.
    ASSERT_TRUE(window.OpenMenu(Cid::MenuItemConnection));
    EXPECT_EQ(ui.MenuItemCount(Cid::MenuItemConnectionConnect), 2);
}

// A kind of port that cannot be reached (FTDI's library missing) is said
// once a run, when the device list is first made, found boards or not;
// the remark of a port that did not take a setting follows its connection.
TEST_F(Connection, WhatTheBackendsSayIsLoggedOnceAndARemarkAfterTheConnection) {
    const std::string notice = "Драйвер FTDI не установлен (" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ")";
    backend->SetNotice(notice);
    ASSERT_TRUE(window.OpenMenu(Cid::MenuItemConnection));
    EXPECT_EQ(ui.Panel(0), "Не найдены устройства");
    EXPECT_EQ(Log(), std::vector<std::string>{notice});
    auto board = AddBoard("A1", "Стенд №1");
    board->SetSetupRemark("Мост FTDI A1: таймер задержки 16 мс вместо 2 мс");
    ASSERT_TRUE(window.OpenMenu(Cid::MenuItemConnection));
    ASSERT_TRUE(window.ChooseDevice(0));
    EXPECT_EQ(Log(), (std::vector<std::string>{notice, "Подключено: Стенд №1",
                                               "Мост FTDI A1: таймер задержки 16 мс вместо 2 мс"}));
}

TEST_F(Connection, ConnectConfiguresThePortAndDisconnectClosesIt) {
    auto board = AddBoard("A1", "Стенд №1");
    ASSERT_TRUE(window.Choose(Cid::N1152001));  // the speed is taken at connect time
    ASSERT_TRUE(window.ChooseDevice(0));

    ASSERT_NE(window.Form().Device, nullptr);
    EXPECT_TRUE(board->IsOpen());
    EXPECT_EQ(Log(), std::vector<std::string>{"Подключено: Стенд №1"});
    EXPECT_EQ(ui.Panel(0), "Подключено: Стенд №1");
    ExpectConnectedControls(true);

    std::vector<std::pair<Op, std::vector<uint32_t>>> settings;
    for (const auto& call : board->Calls())
        if (call.op != Op::Open && call.op != Op::GetDeviceInfo) settings.emplace_back(call.op, call.args);
    EXPECT_EQ(settings, (std::vector<std::pair<Op, std::vector<uint32_t>>>{
                            {Op::SetBaudRate, {115200}},
                            {Op::SetDataCharacteristics, {8, 0, 0}},
                            {Op::SetFlowControl, {0, 0, 0}},
                            {Op::SetTimeouts, {500, 500}},
                        }));

    // While connected the submenu is not rebuilt: a new board does not show.
    AddBoard("B2", "Другой");
    ASSERT_TRUE(window.OpenMenu(Cid::MenuItemConnection));
    EXPECT_EQ(ui.MenuItemCount(Cid::MenuItemConnectionConnect), 1);

    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionDisconnect));
    EXPECT_EQ(window.Form().Device, nullptr);
    EXPECT_FALSE(board->IsOpen());
    EXPECT_EQ(Log(), (std::vector<std::string>{"Подключено: Стенд №1", "Отключено: Стенд №1"}));
    EXPECT_EQ(ui.Panel(0), "Нет подключения");
    ExpectConnectedControls(false);
    // Disabled now: choosing it again cannot happen.
    EXPECT_FALSE(window.Choose(Cid::MenuItemConnectionDisconnect));
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(Connection, NetworkPortIsAskedForAndOpenedByItsAddress) {
    device::DeviceEntry entry;
    entry.serialNumber = entry.description = entry.path = "rfc2217://bench7:2001";
    auto board = backend->AddDevice(entry);
    ui.queryAnswers = {std::nullopt, " bench7:2001 ", "rfc2217://bench8:2001"};

    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));  // cancelled
    EXPECT_EQ(window.Form().Device, nullptr);
    EXPECT_TRUE(Log().empty());

    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    EXPECT_TRUE(board->IsOpen());
    EXPECT_EQ(Log(), std::vector<std::string>{"Подключено: rfc2217://bench7:2001"});
    ExpectConnectedControls(true);

    // The address typed last is offered again; an unknown one fails as a device does.
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    ASSERT_EQ(ui.Queries().size(), 3u);
    EXPECT_EQ(ui.Queries()[1].initial, "");
    EXPECT_EQ(ui.Queries()[2].initial, "bench7:2001");
    EXPECT_FALSE(board->IsOpen());
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Ошибка подключения: FT_DEVICE_NOT_FOUND");
    EXPECT_TRUE(log.back().starts_with("Причина: устройство rfc2217://bench8:2001 не найдено")) << log.back();
    ExpectConnectedControls(false);
}

TEST_F(Connection, ANetworkPortThatFailsToOpenSaysWhyInRussian) {
    korvel::device::ScopedBackend network{korvel::ports::rfc2217::MakeRfc2217Backend()};
    // A port of 127.0.0.1 that was just free: nothing listens there.
    const test_support::LoopbackSocket bound = test_support::BindLoopback(0);
    ASSERT_NE(bound.port, 0);
    test_support::CloseSocketFd(bound.fd);
    const std::string refused = "127.0.0.1:" + std::to_string(bound.port);
    ui.queryAnswers = {"bench7", refused};

    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    // The system's own words stand in the brackets: Winsock has its own.
    const std::string words =
        test_support::kOnWindows ? Log().at(3).substr(Log().at(3).find('(')) : "(Connection refused)";
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Ошибка подключения: FT_DEVICE_NOT_OPENED",
                         "Причина: укажите адрес в виде хост:порт, например bench7:2001.",
                         "Ошибка подключения: FT_DEVICE_NOT_OPENED",
                         "Причина: сервер " + refused + " отклонил соединение " + words.substr(0, words.find(')') + 1) +
                             ": проверьте, что на стенде запущен ser2net и порт указан верно.",
                     }));
    ExpectConnectedControls(false);
}

TEST_F(Connection, ALostNetworkConnectionIsReportedAsALostBoard) {
    device::DeviceEntry entry;
    entry.serialNumber = entry.description = entry.path = "rfc2217://bench7:2001";
    auto board = backend->AddDevice(entry);
    ui.queryAnswers = {"bench7:2001"};
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    // The connection goes: the network port fails its poll with an I/O error.
    board->FailCall(Op::GetQueueStatus, FT_IO_ERROR);
    window.Tick();
    window.Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{"Подключено: rfc2217://bench7:2001",
                                               "Устройство отключено: rfc2217://bench7:2001",
                                               "Отключено: rfc2217://bench7:2001"}));
    ExpectConnectedControls(false);
}

TEST_F(Connection, ChoosingTheConnectedDeviceAgainReconnects) {
    auto board = AddBoard("A1", "Стенд");
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_TRUE(window.ChooseDevice(0));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Подключено: Стенд", "Отключено: Стенд", "Подключено: Стенд"}));
    EXPECT_TRUE(board->IsOpen());
    EXPECT_EQ(board->Count(Op::Open), 2u);
    EXPECT_EQ(board->Count(Op::Close), 1u);
    ExpectConnectedControls(true);
}

TEST_F(Connection, FailedConnectLogsTheStatusAndLeavesTheWindowDisconnected) {
    auto first = AddBoard("A1", "Первый");
    auto second = AddBoard("A2", "Второй");
    second->FailCall(Op::Open, FT_DEVICE_NOT_FOUND);
    ASSERT_TRUE(window.ChooseDevice(1));
    // No backend opens it: the device is gone, and the next line says so.
    const std::string gone =
        "Причина: устройство A2 не найдено (No such device): плата отключена или ещё не определилась системой. "
        "Проверьте кабель и подключитесь снова.";
    EXPECT_EQ(Log(), (std::vector<std::string>{"Ошибка подключения: FT_DEVICE_NOT_FOUND", gone}));
    EXPECT_EQ(window.Form().Device, nullptr);
    EXPECT_EQ(ui.Panel(0), "Нет подключения");
    ExpectConnectedControls(false);

    // Connected to the first, then the second fails: the first is closed first.
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_TRUE(window.ChooseDevice(1));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Ошибка подключения: FT_DEVICE_NOT_FOUND", gone, "Подключено: Первый",
                                               "Отключено: Первый", "Ошибка подключения: FT_DEVICE_NOT_FOUND", gone}));
    EXPECT_FALSE(first->IsOpen());
    EXPECT_EQ(ui.Panel(0), "Нет подключения");
    ExpectConnectedControls(false);
}

TEST_F(Connection, ClosingTheIdleWindowAsksNothingAndClosesTheDeviceSilently) {
    auto board = AddBoard("A1", "Стенд");
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_TRUE(window.Close());
    EXPECT_TRUE(board->IsOpen());  // until the window is destroyed
    window.Destroy();
    EXPECT_FALSE(board->IsOpen());
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(Log(), std::vector<std::string>{"Подключено: Стенд"});
}

TEST_F(Connection, TheBoardsOwnTextReachesTheLogWithoutControlCharacters) {
    // A device name and a sign-on that would retitle and clear a terminal.
    auto board = AddBoard("A1", "Стенд\x1B]0;x\x07");
    board->OnCall([](DoubleDevice& device, const korvel::device::testing::Call& call) {
        // Released RTS ends the way into the loader, which then signs on.
        if (call.op == Op::SetRts && call.args.at(0) == 0)
            device.Feed("ADI\x1B]0;x\x07\x1B[2J\x9B" + std::string(11, ' '));
    });
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_TRUE(window.Choose(Cid::MenuItemOperationChipErase));

    const auto log = LogMessages(ui);  // the erase's sleeps move the clock
    EXPECT_EQ(log.at(0), "Подключено: Стенд?]0;x?");
    EXPECT_EQ(log.at(2), "Ответ загрузчика: ADI?]0;x??[2J›");  // 0x9B is "›" in Windows-1251
    EXPECT_EQ(ui.Panel(0), "Подключено: Стенд?]0;x?");
    for (const auto& line : ui.LogLines())
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
}

}  // namespace
}  // namespace korvel::app::testing
