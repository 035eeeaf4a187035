// SPDX-License-Identifier: GPL-3.0-or-later
// The D2XX-shaped layer's handles: which backend opens, what a stale handle
// gets, and that calls on one port neither block other ports nor outlive
// their port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "device/d2xx.h"
#include "tests/device/double_fixture.h"

namespace korvel::device::testing {
namespace {

using namespace std::chrono_literals;

class HandleTest : public DoubleFixture {};

TEST_F(HandleTest, ClosedAndMadeUpHandlesAreInvalid) {
    FT_HANDLE first = nullptr;
    ASSERT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, &first), FT_OK);
    ASSERT_EQ(FT_Close(first), FT_OK);

    uint32_t count = 0;
    EXPECT_EQ(FT_GetQueueStatus(first, &count), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetDtr(first), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(first), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Read(nullptr, &count, 1, &count), FT_INVALID_HANDLE);

    // A new handle never takes the place of a closed one.
    FT_HANDLE second = nullptr;
    ASSERT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, &second), FT_OK);
    EXPECT_NE(second, first);
    EXPECT_EQ(FT_SetDtr(first), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(second), FT_OK);
    EXPECT_EQ(board->Count(Op::SetDtr), 0u);
}

TEST_F(HandleTest, OpenRejectsUnknownWaysAndMissingArguments) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OpenEx(kSerial, 2 /* by description */, &handle), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(board->Count(Op::Open), 0u);
}

TEST_F(HandleTest, BackendsAreAskedInInstallOrder) {
    auto second = std::make_shared<DoubleBackend>();
    auto shadowed = second->AddDevice(kSerial, "same serial, later backend");
    auto onlyThere = second->AddDevice("ONLY2", "only in the second backend");
    ScopedBackend alsoInstalled(second);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    EXPECT_TRUE(board->IsOpen());
    EXPECT_FALSE(shadowed->IsOpen());
    FT_Close(handle);

    ASSERT_EQ(FT_OpenEx("ONLY2", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    EXPECT_TRUE(onlyThere->IsOpen());
    FT_Close(handle);

    // A backend that knows the device but cannot open it has the last word.
    board->FailCall(Op::Open, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(shadowed->Count(Op::Open), 0u);
}

TEST_F(HandleTest, NoBackendMeansNoDevice) {
    RemoveBackend(backend);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
    uint32_t count = 99;
    EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 0u);
}

// A port whose reads wait until the test lets them go.
class GatedPort final : public Port {
public:
    GatedPort(std::shared_future<void> gate, std::promise<void>& entered, std::atomic<bool>& destroyed)
        : gate_(std::move(gate)), entered_(entered), destroyed_(destroyed) {}
    ~GatedPort() override { destroyed_ = true; }

    FT_STATUS Read(uint8_t*, uint32_t, uint32_t* received) override {
        entered_.set_value();
        gate_.wait();
        finishedWhileAlive_ = !destroyed_;
        *received = 0;
        return FT_OK;
    }
    FT_STATUS Write(const uint8_t*, uint32_t count, uint32_t* written) override {
        *written = count;
        return FT_OK;
    }
    FT_STATUS SetBaudRate(uint32_t) override { return FT_OK; }
    FT_STATUS SetDataCharacteristics(uint8_t, uint8_t, uint8_t) override { return FT_OK; }
    FT_STATUS SetFlowControl(uint16_t, uint8_t, uint8_t) override { return FT_OK; }
    FT_STATUS SetTimeouts(uint32_t, uint32_t) override { return FT_OK; }
    FT_STATUS SetDtr(bool) override { return FT_OK; }
    FT_STATUS SetRts(bool) override { return FT_OK; }
    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override {
        *rxBytes = 0;
        return FT_OK;
    }
    FT_STATUS Purge(uint32_t) override { return FT_OK; }
    FT_STATUS GetDeviceInfo(uint32_t*, uint32_t*, std::string*, std::string*) override { return FT_OK; }

    static inline std::atomic<bool> finishedWhileAlive_{false};

private:
    std::shared_future<void> gate_;
    std::promise<void>& entered_;
    std::atomic<bool>& destroyed_;
};

class GatedBackend final : public Backend {
public:
    FT_STATUS List(std::vector<DeviceEntry>& out) override {
        out.clear();
        return FT_OK;
    }
    FT_STATUS Open(const std::string& key, bool, std::unique_ptr<Port>& port) override {
        if (key != "GATED") return FT_DEVICE_NOT_FOUND;
        port = std::make_unique<GatedPort>(gate.get_future().share(), entered, destroyed);
        return FT_OK;
    }

    std::promise<void> gate;
    std::promise<void> entered;
    std::atomic<bool> destroyed{false};
};

TEST_F(HandleTest, ABlockedCallHoldsOnlyItsOwnPort) {
    auto gated = std::make_shared<GatedBackend>();
    ScopedBackend gatedInstalled(gated);
    FT_HANDLE slow = nullptr;
    FT_HANDLE other = nullptr;
    ASSERT_EQ(FT_OpenEx("GATED", FT_OPEN_BY_SERIAL_NUMBER, &slow), FT_OK);
    ASSERT_EQ(FT_OpenEx(kSerial, FT_OPEN_BY_SERIAL_NUMBER, &other), FT_OK);
    auto entered = gated->entered.get_future();

    auto reader = std::async(std::launch::async, [slow] {
        uint8_t byte = 0;
        uint32_t received = 0;
        return FT_Read(slow, &byte, 1, &received);
    });
    ASSERT_EQ(entered.wait_for(30s), std::future_status::ready);

    // While that read waits, the other port answers.
    board->Feed("xy");
    uint32_t count = 0;
    EXPECT_EQ(FT_GetQueueStatus(other, &count), FT_OK);
    EXPECT_EQ(count, 2u);

    // Closing the busy port waits for the read; the port dies after it.
    auto closer = std::async(std::launch::async, [slow] { return FT_Close(slow); });
    EXPECT_EQ(closer.wait_for(50ms), std::future_status::timeout);
    EXPECT_FALSE(gated->destroyed);
    gated->gate.set_value();
    EXPECT_EQ(reader.get(), FT_OK);
    EXPECT_EQ(closer.get(), FT_OK);
    EXPECT_TRUE(gated->destroyed);
    EXPECT_TRUE(GatedPort::finishedWhileAlive_);
    EXPECT_EQ(FT_Close(other), FT_OK);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace korvel::device::testing
