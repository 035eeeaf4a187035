// SPDX-License-Identifier: GPL-3.0-or-later
// FT_Device against the scripted double: what each operation makes of the
// D2XX results it gets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/device/double_fixture.h"

namespace korvel::device::testing {
namespace {

constexpr FTDEV_STATUS kUntouched = 0xA5A5A5A5;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class CreateTest : public DoubleFixture {};

TEST_F(CreateTest, MissingSerialNumberGivesNothingAndLeavesNoHandle) {
    FTDEV_STATUS status = kUntouched;
    EXPECT_EQ(FT_Device::Create("NOSUCH", &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(OpenHandleCount(), 0u);

    // Without a place for the status it still just returns nothing.
    EXPECT_EQ(FT_Device::Create("NOSUCH", nullptr), nullptr);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST_F(CreateTest, RefusedOpenReportsTheBackendsStatus) {
    board->FailCall(Op::Open, FT_DEVICE_NOT_OPENED);
    FTDEV_STATUS status = kUntouched;
    EXPECT_EQ(FT_Device::Create(kSerial, &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(OpenHandleCount(), 0u);
    EXPECT_FALSE(board->IsOpen());
}

TEST_F(CreateTest, SuccessLeavesTheStatusAloneAndReadsTheIdentity) {
    backend->AddDevice("FT99", "Board", 0x12345678, 9);
    FTDEV_STATUS status = kUntouched;
    std::unique_ptr<FT_Device> device(FT_Device::Create("FT99", &status));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(status, kUntouched);
    const FT_DeviceInfo& info = device->GetInfo();
    EXPECT_EQ(info.SerialNumber, "FT99");
    EXPECT_EQ(info.Description, "Board");
    EXPECT_EQ(info.VendorId, 0x1234);
    EXPECT_EQ(info.ProductId, 0x5678);
    EXPECT_EQ(info.DeviceType, 9u);
    EXPECT_EQ(OpenHandleCount(), 1u);
}

TEST_F(CreateTest, FailedDeviceInfoStillOpensWithAnEmptyDescription) {
    board->FailCall(Op::GetDeviceInfo, FT_IO_ERROR);
    std::unique_ptr<FT_Device> device(FT_Device::Create(kSerial, nullptr));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetInfo().Description, "");
    EXPECT_EQ(device->GetInfo().SerialNumber, kSerial);
}

TEST_F(CreateTest, ForPathOpensByPathAndKeepsThePath) {
    std::unique_ptr<FT_Device> device(FT_Device::CreateForPath("double:A50285BI", nullptr));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetInfo().SerialNumber, "double:A50285BI");
    EXPECT_EQ(device->GetInfo().Description, "FT232R USB UART");
    // A serial number is no path.
    FTDEV_STATUS status = kUntouched;
    device.reset();
    EXPECT_EQ(FT_Device::CreateForPath(kSerial, &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
}

TEST_F(CreateTest, DestructionClosesOnceEvenAfterAnExplicitClose) {
    std::unique_ptr<FT_Device> device = OpenBoard();
    device->Close();
    device->Close();
    device.reset();
    EXPECT_EQ(board->Count(Op::Close), 1u);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

class ReadTest : public DoubleFixture {
protected:
    std::unique_ptr<FT_Device> device = OpenBoard();
    uint8_t buffer[200] = {};
};

TEST_F(ReadTest, FewerBytesThanAskedIsSuccess) {
    board->Feed("1234567");
    uint32_t delivered = 0;
    EXPECT_EQ(device->Read(buffer, 120, &delivered), FTDEV_OK);
    EXPECT_EQ(delivered, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "1234567");
}

TEST_F(ReadTest, NothingDeliveredIsATimeout) {
    uint32_t delivered = 99;
    EXPECT_EQ(device->Read(buffer, 120, &delivered), FTDEV_ERROR_TIMEOUT);
    EXPECT_EQ(delivered, 0u);
}

TEST_F(ReadTest, AFailedReadReportsItsOwnStatus) {
    board->ScriptRead(FT_IO_ERROR, 0);
    uint32_t delivered = 0;
    EXPECT_EQ(device->Read(buffer, 10, &delivered), FT_IO_ERROR);
}

struct ExactCase {
    const char* name;
    std::string fed;
    std::vector<std::pair<FT_STATUS, uint32_t>> script;  // scripted reads: status, at most
    uint32_t count;
    FTDEV_STATUS result;
    uint32_t received;
    std::vector<uint32_t> asks;  // what each FT_Read asked for
};

TEST_F(ReadTest, ExactReadsUntilCompleteOrSilent) {
    const ExactCase cases[] = {
        {"silence after 10 of 25", "0123456789", {}, 25, FTDEV_ERROR_TIMEOUT, 10, {25, 15}},
        {"complete in pieces", "abcdefghij", {{FT_OK, 1}, {FT_OK, 3}}, 10, FTDEV_OK, 10, {10, 9, 6}},
        {"nothing asked, nothing read", "xyz", {}, 0, FTDEV_OK, 0, {}},
        // Silence wins over the status of a failed read that brought nothing.
        {"failure bringing nothing", "", {{FT_IO_ERROR, 0}}, 25, FTDEV_ERROR_TIMEOUT, 0, {25}},
        // A failed read's own bytes are not counted.
        {"failure bringing bytes", "0123456789", {{FT_OK, 3}, {FT_IO_ERROR, 4}}, 25, FT_IO_ERROR, 3, {25, 22}},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearInput();
        board->ClearCalls();
        board->Feed(c.fed);
        for (const auto& [status, atMost] : c.script) board->ScriptRead(status, atMost);
        uint32_t received = 99;
        EXPECT_EQ(device->ReadExact(buffer, c.count, &received), c.result);
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), c.fed.substr(0, received));
        std::vector<uint32_t> asks;
        for (const Call& call : board->Calls()) asks.push_back(call.args.at(0));
        EXPECT_EQ(asks, c.asks);
    }
}

class QueueTest : public DoubleFixture {
protected:
    std::unique_ptr<FT_Device> device = OpenBoard();
};

TEST_F(QueueTest, CountsWaitingBytesAndWritesTheStatus) {
    FTDEV_STATUS status = kUntouched;
    EXPECT_EQ(device->GetQueueStatus(&status), 0);
    EXPECT_EQ(status, FT_OK);
    board->Feed("12345");
    EXPECT_EQ(device->GetQueueStatus(nullptr), 5);
}

TEST_F(QueueTest, FailureGivesMinusOneAndTheStatus) {
    board->Feed("12345");
    board->FailCall(Op::GetQueueStatus, FT_IO_ERROR);
    FTDEV_STATUS status = kUntouched;
    EXPECT_EQ(device->GetQueueStatus(&status), -1);
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_EQ(device->GetQueueStatus(nullptr), -1);
}

TEST_F(QueueTest, PurgeReceiveDropsWhatWaits) {
    board->Feed("stale");
    EXPECT_EQ(device->PurgeReceive(), FT_OK);
    EXPECT_EQ(device->GetQueueStatus(nullptr), 0);
    EXPECT_EQ(board->Calls().front().args, std::vector<uint32_t>{FT_PURGE_RX});
}

// Every thin operation reaches its own D2XX call with its arguments and hands
// the status back unchanged.
struct PassCase {
    const char* name;
    Op op;
    std::function<FTDEV_STATUS(FT_Device&)> call;
    std::vector<uint32_t> args;
};

class PassThroughTest : public DoubleFixture {
protected:
    std::unique_ptr<FT_Device> device = OpenBoard();
};

TEST_F(PassThroughTest, EachOperationCallsItsOwnFunction) {
    uint32_t written = 0;
    const std::vector<PassCase> cases = {
        {"SetBaudRate", Op::SetBaudRate, [](FT_Device& d) { return d.SetBaudRate(250000); }, {250000}},
        {"SetDataCharacteristics",
         Op::SetDataCharacteristics,
         [](FT_Device& d) { return d.SetDataCharacteristics(7, 2, 1); },
         {7, 2, 1}},
        {"SetFlowControl",
         Op::SetFlowControl,
         [](FT_Device& d) { return d.SetFlowControl(0x400, 0x11, 0x13); },
         {0x400, 0x11, 0x13}},
        {"SetTimeouts", Op::SetTimeouts, [](FT_Device& d) { return d.SetTimeouts(500, 300); }, {500, 300}},
        {"SetDtr on", Op::SetDtr, [](FT_Device& d) { return d.SetDtr(1); }, {1}},
        {"SetDtr off", Op::SetDtr, [](FT_Device& d) { return d.SetDtr(0); }, {0}},
        {"SetRts on", Op::SetRts, [](FT_Device& d) { return d.SetRts(-5); }, {1}},
        {"SetRts off", Op::SetRts, [](FT_Device& d) { return d.SetRts(0); }, {0}},
        {"Write", Op::Write, [&](FT_Device& d) { return d.Write("W\x01", 2, &written); }, {2}},
    };
    FT_STATUS failure = FT_INVALID_PARAMETER;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearCalls();
        EXPECT_EQ(c.call(*device), FT_OK);
        board->FailCall(c.op, failure);
        EXPECT_EQ(c.call(*device), failure);
        board->FailCall(c.op, FT_OK);
        const auto calls = board->Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].op, c.op) << OpName(calls[0].op);
        EXPECT_EQ(calls[0].args, c.args);
        failure = failure == FT_INVALID_PARAMETER ? FT_IO_ERROR : FT_INVALID_PARAMETER;
    }
    EXPECT_EQ(board->Written(), Bytes("W\x01"));  // the failed write sent nothing
}

}  // namespace
}  // namespace korvel::device::testing
