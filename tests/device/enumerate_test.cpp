// SPDX-License-Identifier: GPL-3.0-or-later
// EnumerateDevices over the scripted listing, and how the D2XX-shaped layer
// combines the installed backends into one index order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/d2xx.h"
#include "tests/device/double_fixture.h"

namespace korvel::device::testing {
namespace {

std::vector<std::string> Serials(const FT_DeviceList& list) {
    std::vector<std::string> serials;
    for (const auto& info : list) serials.push_back(info.SerialNumber);
    return serials;
}

FT_DeviceList Stale() {
    FT_DeviceList list(2);
    list.front().SerialNumber = "OLD1";
    list.back().SerialNumber = "OLD2";
    return list;
}

class EnumerateTest : public ::testing::Test {
protected:
    std::shared_ptr<DoubleBackend> backend = std::make_shared<DoubleBackend>();
    ScopedBackend installed{backend};
};

TEST_F(EnumerateTest, NoDevicesEmptiesTheList) {
    FT_DeviceList list = Stale();
    EXPECT_EQ(EnumerateDevices(list), FTDEV_OK);
    EXPECT_TRUE(list.empty());
}

TEST_F(EnumerateTest, ReplacesWhatTheListHeld) {
    backend->AddDevice("A1", "FT232R USB UART");
    FT_DeviceList list = Stale();
    EXPECT_EQ(EnumerateDevices(list), FTDEV_OK);
    EXPECT_EQ(Serials(list), std::vector<std::string>{"A1"});
}

TEST_F(EnumerateTest, FailedListingKeepsTheOldEntries) {
    backend->AddDevice("A1", "FT232R USB UART");
    backend->FailList(FT_INSUFFICIENT_RESOURCES);
    FT_DeviceList list = Stale();
    EXPECT_EQ(EnumerateDevices(list), FT_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(Serials(list), (std::vector<std::string>{"OLD1", "OLD2"}));
}

TEST_F(EnumerateTest, ADeviceWithoutDetailsIsSkipped) {
    backend->AddDevice("A0", "first");
    backend->AddDevice("A1", "second")->FailDetail(FT_DEVICE_NOT_FOUND);
    backend->AddDevice("A2", "third");
    FT_DeviceList list;
    EXPECT_EQ(EnumerateDevices(list), FTDEV_OK);
    EXPECT_EQ(Serials(list), (std::vector<std::string>{"A0", "A2"}));
}

TEST_F(EnumerateTest, IdentityFieldsComeThroughUnswapped) {
    backend->AddDevice("A0", "", 0x04036015, FT_DEVICE_X_SERIES);
    FT_DeviceList list;
    ASSERT_EQ(EnumerateDevices(list), FTDEV_OK);
    ASSERT_EQ(list.size(), 1u);  // an empty description is still listed
    EXPECT_EQ(list.front().VendorId, 0x0403);
    EXPECT_EQ(list.front().ProductId, 0x6015);
    EXPECT_EQ(list.front().DeviceType, FT_DEVICE_X_SERIES);
    EXPECT_EQ(list.front().Description, "");
}

TEST_F(EnumerateTest, OverlongTextsAreCutToTheBuffer) {
    const std::string longText(300, 'x');
    backend->AddDevice(longText, longText);
    FT_DeviceList list;
    ASSERT_EQ(EnumerateDevices(list), FTDEV_OK);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().SerialNumber, std::string(FT_TEXT_BUFFER_SIZE - 1, 'x'));
    EXPECT_EQ(list.front().Description, std::string(FT_TEXT_BUFFER_SIZE - 1, 'x'));
}

TEST_F(EnumerateTest, BackendsAreListedInInstallOrder) {
    backend->AddDevice("B0", "first backend");
    backend->AddDevice("B1", "first backend");
    auto second = std::make_shared<DoubleBackend>();
    second->AddDevice("C0", "second backend");
    ScopedBackend alsoInstalled(second);
    FT_DeviceList list;
    EXPECT_EQ(EnumerateDevices(list), FTDEV_OK);
    EXPECT_EQ(Serials(list), (std::vector<std::string>{"B0", "B1", "C0"}));

    std::vector<DeviceEntry> entries;
    ASSERT_EQ(ListDevicesWithPaths(entries), FT_OK);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].path, "double:C0");
}

TEST_F(EnumerateTest, DetailsReadTheLastListingNotTheLiveOne) {
    backend->AddDevice("A0", "kept");
    uint32_t count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 1u);
    backend->AddDevice("A1", "added later");

    char serial[FT_TEXT_BUFFER_SIZE] = {};
    char description[FT_TEXT_BUFFER_SIZE] = {};
    EXPECT_EQ(FT_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, serial, description, nullptr), FT_OK);
    EXPECT_STREQ(serial, "A0");
    EXPECT_EQ(FT_GetDeviceInfoDetail(1, nullptr, nullptr, nullptr, nullptr, serial, description, nullptr),
              FT_DEVICE_NOT_FOUND);
}

}  // namespace
}  // namespace korvel::device::testing
