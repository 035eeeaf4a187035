// SPDX-License-Identifier: GPL-3.0-or-later
// A student without a board: the example firmware programmed into the virtual
// board through the device layer and the loader conversation, then watched
// and typed to as the terminal does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/Ftdevice.h"
#include "programmer/loader_session.h"
#include "sim/backend/sim_backend.h"
#include "tests/sim/firmware_images.h"
#include "tests/support/quiet_host.h"
#include "text/cp1251.h"

namespace korvel::sim {
namespace {

using testing::HelloRecords;

using test_support::QuietHost;

class VirtualBench : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        options.timing = TimingMode::Instant;
        board_ = sim::EnableSimulator(options).value().board;
        ASSERT_TRUE(board_);
    }
    void TearDown() override {
        device_.reset();
        sim::DisableSimulator();
    }

    // Connects as the window does: the user's speed, 8N1, 500 ms time-outs.
    void Connect(uint32_t baud) {
        FTDEV_STATUS status = FTDEV_OK;
        device_.reset(FT_Device::Create(sim::kSimulatorSerial, &status));
        ASSERT_TRUE(device_) << status;
        ASSERT_EQ(device_->SetBaudRate(baud), FTDEV_OK);
        ASSERT_EQ(device_->SetDataCharacteristics(8, 0, 0), FTDEV_OK);
        ASSERT_EQ(device_->SetTimeouts(500, 500), FTDEV_OK);
        host_ = std::make_unique<QuietHost>(*device_, baud);
    }

    // The terminal's loop: every 20 ms the queue's count, then that many bytes.
    std::string Watch(int polls) {
        std::string shown;
        for (int i = 0; i < polls; ++i) {
            FTDEV_STATUS status = FTDEV_OK;
            const int32_t waiting = device_->GetQueueStatus(&status);
            EXPECT_EQ(status, FTDEV_OK);
            if (waiting <= 0) continue;
            std::string chunk(static_cast<size_t>(waiting), '\0');
            uint32_t got = 0;
            EXPECT_EQ(device_->Read(chunk.data(), static_cast<uint32_t>(waiting), &got), FTDEV_OK);
            shown += chunk.substr(0, got);
        }
        return shown;
    }

    void Type(const std::string& text) {
        uint32_t written = 0;
        ASSERT_EQ(device_->Write(text.data(), static_cast<uint32_t>(text.size()), &written), FTDEV_OK);
        ASSERT_EQ(written, text.size());
    }

    std::string ReadExactly(uint32_t count) {
        std::string got(count, '\0');
        uint32_t received = 0;
        device_->ReadExact(got.data(), count, &received);
        got.resize(received);
        return got;
    }

    std::shared_ptr<Board> board_;
    std::unique_ptr<FT_Device> device_;
    std::unique_ptr<QuietHost> host_;
};

TEST_F(VirtualBench, TheExampleFirmwareGreetsAndEchoes) {
    Connect(9600);
    ASSERT_EQ(programmer::Flash(*device_, *host_, HelloRecords()), programmer::FlashOutcome::Succeeded);
    EXPECT_EQ(board_->Chip(), ChipState::Program);
    // A few of the terminal's polls, no time passing on the wall.
    EXPECT_EQ(text::Cp1251ToUtf8(Watch(5)), "Привет! Korvel ADuC842 demo\r\n");
    Type("abc\n");
    EXPECT_EQ(ReadExactly(4), "abc\n");
    Type(text::Utf8ToCp1251("Ещё"));  // bytes above 0x7F come back as they went
    EXPECT_EQ(text::Cp1251ToUtf8(Watch(5)), "Ещё");
    EXPECT_TRUE(Watch(5).empty());  // and nothing more
}

TEST_F(VirtualBench, AHostAtAnotherSpeedGetsGarbleBothWays) {
    // The firmware keeps its 9620 bit/s whatever the host chose.
    for (uint32_t baud : {19200u, 4800u, 14400u}) {
        Connect(baud);
        ASSERT_EQ(programmer::Flash(*device_, *host_, HelloRecords()), programmer::FlashOutcome::Succeeded) << baud;
        const std::string greeting = Watch(10);
        EXPECT_FALSE(greeting.empty()) << baud;
        EXPECT_NE(greeting, testing::kHelloGreeting) << baud;
        Type("abc\n");
        const std::string echo = Watch(10);
        EXPECT_NE(echo, "abc\n") << baud;
        device_.reset();
    }
}

TEST_F(VirtualBench, ASpeedWithinAUartsToleranceStillReadsClean) {
    for (uint32_t baud : {9600u, 9800u, 9400u}) {
        Connect(baud);
        ASSERT_EQ(programmer::Flash(*device_, *host_, HelloRecords()), programmer::FlashOutcome::Succeeded) << baud;
        EXPECT_EQ(Watch(5), testing::kHelloGreeting) << baud;
        Type("ok");
        EXPECT_EQ(ReadExactly(2), "ok") << baud;
        device_.reset();
    }
}

TEST_F(VirtualBench, AnErasedBoardIsSilent) {
    Connect(9600);
    ASSERT_EQ(programmer::Flash(*device_, *host_, HelloRecords()), programmer::FlashOutcome::Succeeded);
    ASSERT_EQ(Watch(5), testing::kHelloGreeting);
    programmer::ChipErase(*device_, *host_);
    EXPECT_EQ(board_->GetFlash().ProgrammedBytes(), 0u);
    EXPECT_EQ(Watch(5), "");
    Type("hi");
    EXPECT_EQ(Watch(5), "");
}

}  // namespace
}  // namespace korvel::sim
