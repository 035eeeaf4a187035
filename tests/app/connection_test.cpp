// The device menu, connecting and disconnecting, over the scripted device double.
#include <gtest/gtest.h>

#include "system_reason.h"
#include "window_with_boards.h"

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
    EXPECT_EQ(Log().back(), "Ошибка подключения: FT_DEVICE_NOT_FOUND");

    // A reason left over from a connection lost earlier is not this failure's.
    device::SetSystemReason("Connection reset by peer");
    ui.queryAnswers = {"bench9:2001"};
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    EXPECT_EQ(Log().back(), "Ошибка подключения: FT_DEVICE_NOT_FOUND");
    ExpectConnectedControls(false);
}

TEST_F(Connection, ALostNetworkConnectionIsLoggedOnceWithItsReason) {
    device::DeviceEntry entry;
    entry.serialNumber = entry.description = entry.path = "rfc2217://bench7:2001";
    auto board = backend->AddDevice(entry);
    ui.queryAnswers = {"bench7:2001"};
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionNetwork));
    // The connection goes: the port fails, and says why, as the network port does.
    board->FailCall(Op::GetQueueStatus, FT_IO_ERROR);
    board->OnCall([](DoubleDevice&, const device::testing::Call& call) {
        if (call.op == Op::GetQueueStatus) device::SetSystemReason("Connection reset by peer");
    });
    window.Tick();
    board->OnCall(nullptr);
    window.Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{"Подключено: rfc2217://bench7:2001",
                                               "Соединение потеряно: Connection reset by peer"}));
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
    EXPECT_EQ(Log(), std::vector<std::string>{"Ошибка подключения: FT_DEVICE_NOT_FOUND"});
    EXPECT_EQ(window.Form().Device, nullptr);
    EXPECT_EQ(ui.Panel(0), "Нет подключения");
    ExpectConnectedControls(false);

    // Connected to the first, then the second fails: the first is closed first.
    ASSERT_TRUE(window.ChooseDevice(0));
    ASSERT_TRUE(window.ChooseDevice(1));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Ошибка подключения: FT_DEVICE_NOT_FOUND", "Подключено: Первый",
                                               "Отключено: Первый", "Ошибка подключения: FT_DEVICE_NOT_FOUND"}));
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

}  // namespace
}  // namespace korvel::app::testing
