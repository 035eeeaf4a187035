// SPDX-License-Identifier: GPL-3.0-or-later
// The D2XX backend against the stand-in FTD2XX.DLL beside this program: the
// simulated board is the one bridge attached.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/Ftdevice.h"
#include "device/cause_table.h"
#include "device/registry.h"
#include "platform/win32/wide.h"
#include "ports/win32/com_backend.h"
#include "ports/win32/d2xx_backend.h"
#include "ports/win32/d2xx_library.h"
#include "ports/win32/os_error_win32.h"
#include "programmer/loader_session.h"
#include "sim/backend/sim_controls.h"
#include "tests/sim/firmware_images.h"
#include "tests/support/latin_words.h"
#include "tests/support/quiet_host.h"
#include "tests/win32/ports/fake_ftd2xx/fake_ftd2xx.h"
#include "tests/win32/ports/registry_ports.h"
#include "text/cp1251.h"

namespace korvel::ports::win32 {
namespace {

struct Call {
    std::string name;
    unsigned long argument = 0;
    double ms = 0;
};

// An export of the stand-in, loaded by then as the backend loads it.
template <typename Function>
Function StandIn(const char* name) {
    D2xxLibrary::Get();
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"FTD2XX.DLL"), name)));
}

std::vector<Call> TakeCalls() {
    const auto take = StandIn<KorvelFakeTakeCallsFunction>(kKorvelFakeTakeCalls);
    if (!take) return {};
    std::string text(64 * 1024, '\0');
    text.resize(take(text.data(), text.size()));
    std::vector<Call> calls;
    std::istringstream lines(text);
    Call call;
    while (lines >> call.name >> call.argument >> call.ms) calls.push_back(call);
    return calls;
}

std::vector<uint8_t> BoardFlash() {
    const auto read = StandIn<KorvelFakeFlashFunction>(kKorvelFakeFlash);
    std::vector<uint8_t> image(128 * 1024);
    image.resize(read ? read(image.data(), image.size()) : 0);
    return image;
}

class D2xxBackendTest : public ::testing::Test {
protected:
    // The bridge as plugged in, whatever a test made of it.
    void TearDown() override {
        StandIn<KorvelFakeFailCallsFunction>(kKorvelFakeFailCalls)(FT_OK, true);
        StandIn<KorvelFakeSetLatencyFloorFunction>(kKorvelFakeSetLatencyFloor)(2);
    }

    device::ScopedBackend backend_{MakeD2xxBackend()};

    std::unique_ptr<FT_Device> Open(const char* serial, FTDEV_STATUS* status = nullptr) {
        FTDEV_STATUS local = FTDEV_OK;
        std::unique_ptr<FT_Device> device(FT_Device::Create(serial, status ? status : &local));
        TakeCalls();
        return device;
    }
};

TEST_F(D2xxBackendTest, LoadsTheLibraryBesideTheProgramAndListsItsBridge) {
    const auto library = D2xxLibrary::Get();
    ASSERT_TRUE(library) << D2xxLibrary::Notice();
    EXPECT_TRUE(D2xxLibrary::Notice().empty());
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program);
    folder.resize(folder.find_last_of(L'\\') + 1);
    EXPECT_EQ(library->Path(), platform::Utf8(folder + L"FTD2XX.DLL"));
    EXPECT_EQ(library->Version(), "3.02.14");

    FT_DeviceList list;
    ASSERT_EQ(EnumerateDevices(list), FTDEV_OK);
    ASSERT_EQ(list.size(), 1u);
    const FT_DeviceInfo& bridge = list.front();
    EXPECT_EQ(bridge.SerialNumber, sim::kSimulatorSerial);
    EXPECT_EQ(text::Cp1251ToUtf8(bridge.Description), "Виртуальный стенд ADuC842");
    EXPECT_EQ(bridge.VendorId, 0x0403);
    EXPECT_EQ(bridge.ProductId, 0x6001);
}

TEST_F(D2xxBackendTest, OpensBySerialNumberWithTheShortestLatency) {
    FTDEV_STATUS status = FTDEV_OK;
    std::unique_ptr<FT_Device> device(FT_Device::Create(sim::kSimulatorSerial, &status));
    ASSERT_TRUE(device) << FT_StatusName(status);
    EXPECT_EQ(text::Cp1251ToUtf8(device->GetInfo().Description), "Виртуальный стенд ADuC842");
    const auto calls = TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "FT_OpenEx");
    EXPECT_EQ(calls[0].argument, 1u);  // by serial number
    EXPECT_EQ(calls[1].name, "FT_SetLatencyTimer");
    EXPECT_EQ(calls[1].argument, 2u);  // the lowest that FTDI's guide allows
    EXPECT_EQ(device->SetupRemark(), "");

    // An unknown serial number is the library's to refuse; nothing is left open.
    const size_t open = device::OpenHandleCount();
    status = FTDEV_OK;
    EXPECT_EQ(std::unique_ptr<FT_Device>(FT_Device::Create("NOSUCH01", &status)), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(device::OpenHandleCount(), open);
}

// A library that refuses the shortest latency timer is asked for the next
// one up, and a bridge left slower than 2 ms is said once, at opening.
TEST_F(D2xxBackendTest, ALatencyTheLibraryRefusesIsRaisedUntilTakenAndSaid) {
    struct Case {
        unsigned char floor;  // the lowest the library takes
        unsigned long last;   // the last timer asked for
        std::vector<std::string> said;
    } const cases[] = {
        {2, 2, {}},
        {5, 5, {"таймер задержки 5 мс вместо 2 мс;"}},
        {40, 16, {"таймер задержки 16 мс вместо 2 мс (FT_SetLatencyTimer: FT_INVALID_PARAMETER)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.floor));
        StandIn<KorvelFakeSetLatencyFloorFunction>(kKorvelFakeSetLatencyFloor)(c.floor);
        FTDEV_STATUS status = FTDEV_OK;
        std::unique_ptr<FT_Device> device(FT_Device::Create(sim::kSimulatorSerial, &status));
        ASSERT_TRUE(device) << FT_StatusName(status);
        std::vector<unsigned long> asked;
        for (const Call& call : TakeCalls())
            if (call.name == "FT_SetLatencyTimer") asked.push_back(call.argument);
        std::vector<unsigned long> expected;
        for (unsigned long ms = 2; ms <= c.last; ++ms) expected.push_back(ms);
        EXPECT_EQ(asked, expected);
        const std::string remark = device->SetupRemark();
        EXPECT_EQ(remark.empty(), c.said.empty()) << remark;
        for (const std::string& part : c.said) EXPECT_NE(remark.find(part), std::string::npos) << remark;
        if (!remark.empty()) {
            EXPECT_EQ(remark.rfind("Мост FTDI KVSIM842:", 0), 0u) << remark;
        }
    }
}

// A bridge pulled out fails its calls with whatever status the library
// chooses; gone from a fresh list, that is a lost device with its cause.
// A failure while it is still listed stays what the library said.
TEST_F(D2xxBackendTest, ACallFailingOnABridgeGoneFromTheListIsALostDevice) {
    struct Case {
        FT_STATUS given;
        bool listed;
        FTDEV_STATUS seen;
    } const cases[] = {
        {FT_DEVICE_NOT_FOUND, false, FT_IO_ERROR}, {FT_INVALID_HANDLE, false, FT_IO_ERROR},
        {FT_OTHER_ERROR, false, FT_IO_ERROR},      {FT_IO_ERROR, false, FT_IO_ERROR},
        {FT_OTHER_ERROR, true, FT_OTHER_ERROR},
    };
    const auto fail = StandIn<KorvelFakeFailCallsFunction>(kKorvelFakeFailCalls);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FT_StatusName(c.given)) + (c.listed ? " listed" : " pulled out"));
        auto device = Open(sim::kSimulatorSerial);
        ASSERT_TRUE(device);
        fail(c.given, c.listed);
        FTDEV_STATUS queue = FTDEV_OK;
        EXPECT_EQ(device->GetQueueStatus(&queue), -1);
        EXPECT_EQ(queue, c.seen);
        const uint8_t byte = 0x21;
        uint32_t written = 0;
        EXPECT_EQ(device->Write(&byte, 1, &written), c.seen);
        EXPECT_EQ(device->SetDtr(1), c.seen);
        const std::string cause = FT_CauseLine(device->LastOsError());
        if (c.listed) {
            EXPECT_EQ(cause, "");
        } else {
            EXPECT_TRUE(FT_IsDeviceGone(queue));
            // The line the Linux port gives for a hang-up, with the library's own word.
            EXPECT_NE(cause.find("Причина: линия порта KVSIM842 оборвана (FT_SetDtr: " +
                                 std::string(FT_StatusName(c.given)) + ")"),
                      std::string::npos)
                << cause;
        }
        fail(FT_OK, true);
    }
    EXPECT_EQ(device::OpenHandleCount(), 0u);
}

TEST_F(D2xxBackendTest, DownloadModeIsTheLineStepsInOrderWithTheirWaits) {
    auto device = Open(sim::kSimulatorSerial);
    ASSERT_TRUE(device);
    test_support::QuietHost host(*device, 9600, /*realWaits=*/true);
    programmer::EnterDownloadMode(*device, host);
    const auto calls = TakeCalls();
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.name);
    // The receive queue is emptied while the chip is held in reset.
    ASSERT_EQ(names, (std::vector<std::string>{"FT_SetRts", "FT_SetDtr", "FT_Purge", "FT_ClrDtr", "FT_ClrRts"}));
    EXPECT_EQ(calls[2].argument, FT_PURGE_RX);
    EXPECT_GE(calls[1].ms - calls[0].ms, 19.5);  // RTS held, then reset
    EXPECT_GE(calls[3].ms - calls[1].ms, 19.5);  // reset held
    EXPECT_GE(calls[4].ms - calls[3].ms, 19.5);  // RTS held while the chip starts its loader
}

TEST_F(D2xxBackendTest, FlashesTheExactImage) {
    auto device = Open(sim::kSimulatorSerial);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->SetDataCharacteristics(8, 0, 0), FTDEV_OK);
    ASSERT_EQ(device->SetTimeouts(500, 500), FTDEV_OK);
    test_support::QuietHost host(*device, 9600, /*realWaits=*/true);
    ASSERT_EQ(programmer::Flash(*device, host, sim::testing::HelloRecords()), programmer::FlashOutcome::Succeeded)
        << (host.log.empty() ? "" : host.log.back());
    // The program flash, erased and then written; the data flash is not touched.
    const sim::Flash hello = sim::testing::HelloFlash();
    const auto expected = hello.Program();
    const auto image = BoardFlash();
    ASSERT_GE(image.size(), expected.size());
    const auto differ = std::mismatch(expected.begin(), expected.end(), image.begin());
    EXPECT_EQ(differ.first, expected.end()) << "first difference at " << (differ.first - expected.begin());
}

// The same bridge seen by the library and, through its driver's COM port, by
// the COM backend is listed once: by the library, with the COM port as its place.
TEST_F(D2xxBackendTest, ABridgeWithACOMPortIsListedOnce) {
    const RegisteredFtdiPort registered(sim::kSimulatorSerial, "COM41");
    device::ScopedBackend com(MakeComBackend(backend_.backend()));
    std::vector<device::DeviceEntry> entries;
    ASSERT_EQ(device::ListDevicesWithPaths(entries), FT_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "COM41");
    EXPECT_EQ(text::Cp1251ToUtf8(entries[0].description), "Виртуальный стенд ADuC842");

    // Without the library's view the COM port stands for the bridge.
    std::vector<device::DeviceEntry> alone;
    ASSERT_EQ(MakeComBackend(nullptr)->List(alone), FT_OK);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].serialNumber, sim::kSimulatorSerial);
    EXPECT_EQ(alone[0].path, "COM41");
    EXPECT_EQ(alone[0].id, 0x04036001u);
}

// The row a failure gets and the Latin words of its line beyond the port's
// name and `systemWords`.
struct Said {
    std::string key;
    std::vector<std::string> foreign;
};
Said WhatIsSaid(const device::OsError& error, const std::string& systemWords) {
    const device::CauseRow* row = device::FindCause(error);
    return {row ? row->key : "", test_support::ForeignWords(device::CauseLine(error), {error.Path, systemWords})};
}

// Windows' codes reach the rows meant for them, and only the system's own
// words (FormatMessage's) stand in the lines as they are.
TEST(Win32CauseLines, SystemCodesGetTheirRowsInRussian) {
    const struct {
        device::OsError error;
        const char* key;
    } cases[] = {
        {OpenError("COM3", ERROR_ACCESS_DENIED), "busy"},
        {OpenError("COM3", ERROR_LOCK_VIOLATION), "busy"},
        {OpenError("COM3", ERROR_FILE_NOT_FOUND), "not-found"},
        {OpenError("COM3", ERROR_INVALID_PARAMETER), "input-output"},
        {PortError("COM3", ERROR_GEN_FAILURE), "hung-up"},
        {PortError("COM3", ERROR_INVALID_PARAMETER), "input-output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(device::CauseLine(c.error));
        const Said said = WhatIsSaid(c.error, c.error.Text);
        EXPECT_EQ(said.key, c.key);
        EXPECT_EQ(said.foreign, std::vector<std::string>{});
    }
}

// A bridge that the library lists but will not open is held by another
// program; the library's answer is told in Russian with its status name.
TEST_F(D2xxBackendTest, ABridgeTheLibraryWillNotOpenIsBusy) {
    const auto first = Open(sim::kSimulatorSerial);
    ASSERT_TRUE(first);
    FTDEV_STATUS status = FTDEV_OK;
    EXPECT_EQ(std::unique_ptr<FT_Device>(FT_Device::Create(sim::kSimulatorSerial, &status)), nullptr);
    const device::OsError error = FT_Device::LastOpenError();
    const std::string line = device::CauseLine(error);
    SCOPED_TRACE(line);
    const Said said = WhatIsSaid(error, "");
    EXPECT_EQ(said.key, "busy");
    EXPECT_EQ(said.foreign, std::vector<std::string>{});
    EXPECT_NE(line.find("FT_DEVICE_NOT_OPENED"), std::string::npos);
}

}  // namespace
}  // namespace korvel::ports::win32
