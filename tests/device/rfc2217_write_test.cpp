// SPDX-License-Identifier: GPL-3.0-or-later
// Writes to a network port whose server reads slowly: each write counts the
// data bytes that went out whole, and nothing is sent twice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/Ftdevice.h"
#include "device/registry.h"
#include "ports/rfc2217/rfc2217.h"
#include "tests/cli/misbehaving_server.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Rfc2217Write, WritesCutShortCountWhatWentAndSendNothingTwice) {
    korvel::device::ScopedBackend installed{korvel::ports::rfc2217::MakeRfc2217Backend()};
    korvel::testing::MisbehavingServer server(korvel::testing::MisbehavingServer::Mode::SlowReader);
    FTDEV_STATUS status = FTDEV_OK;
    std::unique_ptr<FT_Device> device(FT_Device::CreateForPath(server.url().c_str(), &status));
    ASSERT_TRUE(device) << status;
    // No wait: each write hands over what the system takes at once, so most are cut short.
    ASSERT_EQ(device->SetTimeouts(500, 0), FTDEV_OK);
    // Runs of 0xFF, so that cuts fall between the two halves of a doubled one too.
    Bytes data;
    for (int i = 0; i < 5 * 1000 * 1000; ++i) data.push_back(i % 5 < 3 ? 0xFF : uint8_t(i));
    size_t done = 0;
    int cut = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done < data.size() && std::chrono::steady_clock::now() < deadline) {
        uint32_t written = 0;
        ASSERT_EQ(device->Write(data.data() + done, uint32_t(data.size() - done), &written), FTDEV_OK);
        ASSERT_LE(written, data.size() - done);
        cut += done + written < data.size();
        done += written;
    }
    EXPECT_GT(cut, 1);
    device.reset();  // the connection ends: the server has it all
    EXPECT_TRUE(server.DataToTheEnd() == data);
}

}  // namespace
