// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "device/Ftdevice.h"
#include "device/registry.h"
#include "platform/path.h"
#include "sim/backend/sim_backend.h"
#include "sim/board/rom_loader.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "text/cp1251.h"

namespace korvel::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using device::DeviceEntry;
using device::Port;

TEST(SimBackend, ListsOneFt232rNamedInWindows1251) {
    auto board = sim::Board::Create().value();
    SimBackend backend(board);
    std::vector<DeviceEntry> entries;
    ASSERT_EQ(backend.List(entries), FT_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].serialNumber, "KVSIM842");
    EXPECT_EQ(entries[0].description, "\xC2\xE8\xF0\xF2\xF3\xE0\xEB\xFC\xED\xFB\xE9 \xF1\xF2\xE5\xED\xE4 ADuC842");
    EXPECT_EQ(entries[0].type, FT_DEVICE_232R);
    EXPECT_EQ(entries[0].id, 0x04036001u);
    EXPECT_EQ(entries[0].flags, 0u);
}

TEST(SimBackend, PortReachesTheBoardAndFailsOnceUnplugged) {
    auto board = sim::Board::Create().value();
    SimBackend backend(board);
    std::unique_ptr<Port> port;
    EXPECT_EQ(backend.Open("OTHER", false, port), FT_DEVICE_NOT_FOUND);
    ASSERT_EQ(backend.Open("KVSIM842", false, port), FT_OK);
    std::unique_ptr<Port> second;
    EXPECT_EQ(backend.Open("simulator", true, second), FT_DEVICE_NOT_OPENED);
    std::vector<DeviceEntry> entries;
    backend.List(entries);
    EXPECT_EQ(entries.at(0).flags, 1u);

    ASSERT_EQ(port->SetTimeouts(500, 500), FT_OK);
    EXPECT_EQ(port->SetBaudRate(0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(port->SetDataCharacteristics(6, 0, 0), FT_INVALID_PARAMETER);
    port->SetRts(true);
    port->SetDtr(true);
    port->SetDtr(false);
    port->SetRts(false);
    uint32_t queued = 0;
    ASSERT_EQ(port->GetQueueStatus(&queued), FT_OK);
    EXPECT_EQ(queued, sim::kIdentificationSize);
    ASSERT_EQ(port->Purge(FT_PURGE_RX), FT_OK);
    ASSERT_EQ(port->GetQueueStatus(&queued), FT_OK);
    EXPECT_EQ(queued, 0u);

    board->Unplug();
    uint8_t byte = 0;
    EXPECT_EQ(port->Read(&byte, 1, &queued), FT_IO_ERROR);
    EXPECT_EQ(port->GetDeviceInfo(nullptr, nullptr, nullptr, nullptr), FT_IO_ERROR);
    backend.List(entries);
    EXPECT_TRUE(entries.empty());
}

TEST(SimBackend, ClosingThePortFreesTheDevice) {
    auto board = sim::Board::Create().value();
    SimBackend backend(board);
    std::unique_ptr<Port> port;
    ASSERT_EQ(backend.Open("simulator", true, port), FT_OK);
    port.reset();
    EXPECT_FALSE(board->IsOpen());
    EXPECT_EQ(backend.Open("KVSIM842", false, port), FT_OK);
}

TEST(EnableSimulator, TheWrapperSignsOnAndErasesThroughIt) {
    SimulatorOptions options;
    options.timing = sim::TimingMode::Instant;
    auto board = EnableSimulator(options).value().board;
    ASSERT_TRUE(board);
    FT_DeviceList devices;
    ASSERT_EQ(EnumerateDevices(devices), FTDEV_OK);
    ASSERT_EQ(std::count_if(devices.begin(), devices.end(),
                            [](const FT_DeviceInfo& d) { return d.SerialNumber == "KVSIM842"; }),
              1);

    FTDEV_STATUS status = FTDEV_OK;
    std::unique_ptr<FT_Device> device(FT_Device::Create("KVSIM842", &status));
    ASSERT_TRUE(device) << status;
    EXPECT_EQ(device->GetInfo().Description, text::Utf8ToCp1251(SimulatorDescriptionUtf8()));
    device->SetBaudRate(9600);
    device->SetTimeouts(500, 500);
    device->SetRts(1);
    device->SetDtr(1);
    device->SetDtr(0);
    device->SetRts(0);
    uint8_t reply[25] = {};
    uint32_t received = 0;
    ASSERT_EQ(device->ReadExact(reply, 25, &received), FTDEV_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 10), "ADI 842   ");
    const uint8_t erase[] = {0x07, 0x0E, 0x01, 0x43, 0xBC};
    uint32_t written = 0;
    ASSERT_EQ(device->Write(erase, 5, &written), FTDEV_OK);
    ASSERT_EQ(device->ReadExact(reply, 1, &received), FTDEV_OK);
    EXPECT_EQ(reply[0], sim::kLoaderAck);

    device.reset();
    DisableSimulator();
    ASSERT_EQ(EnumerateDevices(devices), FTDEV_OK);
    EXPECT_EQ(std::count_if(devices.begin(), devices.end(),
                            [](const FT_DeviceInfo& d) { return d.SerialNumber == "KVSIM842"; }),
              0);
}

TEST(SimulatorSwitch, ComesFromTheArgumentsOrTheEnvironment) {
    korvel::test_support::ClearEnvironment("KORVEL_SIMULATOR");
    korvel::test_support::ClearEnvironment("KORVEL_SIMULATOR_FLASH");
    const char* none[] = {"korvel", "--other"};
    EXPECT_FALSE(SimulatorRequested(2, none));
    EXPECT_FALSE(SimulatorFromCommandLine(2, none));

    // Without a file named, the user's own, in the system's data folder
    // (made for it): the same file for the window and korvel-cli.
    const korvel::test_support::TempDir data;
    const std::string dataPath = platform::PathToUtf8(data.Path());
    korvel::test_support::SetEnvironment("XDG_DATA_HOME", dataPath.c_str());
    korvel::test_support::SetEnvironment("LOCALAPPDATA", dataPath.c_str());
    const char* plain[] = {"korvel", "--simulator"};
    const auto options = SimulatorFromCommandLine(2, plain);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->flashFile, DefaultSimulatorFlash());
    EXPECT_EQ(options->flashFile.filename(), "virtual-board.flash");
    EXPECT_EQ(options->flashFile.parent_path().parent_path(), data.Path());
    EXPECT_TRUE(std::filesystem::is_directory(options->flashFile.parent_path()));
    EXPECT_EQ(options->timing, sim::TimingMode::RealTime);

    const char* separate[] = {"korvel", "--simulator-flash", "board.bin"};
    EXPECT_EQ(SimulatorFromCommandLine(3, separate)->flashFile, "board.bin");
    const char* joined[] = {"korvel", "--simulator-flash=my board.bin"};
    EXPECT_EQ(SimulatorFromCommandLine(2, joined)->flashFile, "my board.bin");

    korvel::test_support::SetEnvironment("KORVEL_SIMULATOR", "1");
    korvel::test_support::SetEnvironment("KORVEL_SIMULATOR_FLASH", "env.bin");
    EXPECT_EQ(SimulatorFromCommandLine(2, none)->flashFile, "env.bin");
    korvel::test_support::SetEnvironment("KORVEL_SIMULATOR", "0");
    EXPECT_FALSE(SimulatorRequested(2, none));
    korvel::test_support::ClearEnvironment("KORVEL_SIMULATOR");
    korvel::test_support::ClearEnvironment("KORVEL_SIMULATOR_FLASH");
}

}  // namespace
}  // namespace korvel::sim
