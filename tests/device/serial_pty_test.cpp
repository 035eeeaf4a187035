// SPDX-License-Identifier: GPL-3.0-or-later
// The real serial backend against real pseudo-terminals: the test is the far
// end of the line.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <termios.h>

#include "device/Ftdevice.h"
#include "device/registry.h"
#include "ports/posix/serial_backend.h"
#include "tests/device/pty_pair.h"

namespace korvel::device::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: the suite runs on a busy two-core machine.
constexpr auto kPatience = 10s;

class SerialPtyTest : public ::testing::Test {
protected:
    std::unique_ptr<FT_Device> Open() {
        FTDEV_STATUS status = 0;
        std::unique_ptr<FT_Device> device(FT_Device::CreateForPath(pty.SlavePath().c_str(), &status));
        EXPECT_NE(device, nullptr) << FT_StatusName(status);
        return device;
    }

    // Polls the queue the way the window's timer does, until it shows `count`.
    bool AwaitQueue(FT_Device& device, int32_t count) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (device.GetQueueStatus(nullptr) == count) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    termios Settings() const {
        termios settings{};
        EXPECT_EQ(::tcgetattr(pty.SlaveFd(), &settings), 0);
        return settings;
    }

    static long long MillisecondsSince(Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }

    PtyPair pty;
    ScopedBackend serial{MakeSerialBackend()};
    std::unique_ptr<FT_Device> device = Open();
    char buffer[64] = {};
};

TEST_F(SerialPtyTest, PartialReadWaitsOutTheTimeoutAndKeepsWhatCame) {
    ASSERT_EQ(device->SetTimeouts(300, 500), FT_OK);
    pty.WriteFromFarEnd("abc");
    uint32_t delivered = 0;
    const auto start = Clock::now();
    EXPECT_EQ(device->Read(buffer, 10, &delivered), FTDEV_OK);
    const auto elapsed = MillisecondsSince(start);
    EXPECT_EQ(delivered, 3u);
    EXPECT_EQ(std::string(buffer, delivered), "abc");
    EXPECT_GE(elapsed, 295);
    EXPECT_LT(elapsed, 10000);
}

TEST_F(SerialPtyTest, ReadEndsOnceTheCountHasArrived) {
    ASSERT_EQ(device->SetTimeouts(30000, 500), FT_OK);
    pty.WriteFromFarEnd("12345");
    auto farEnd = std::async(std::launch::async, [this] {
        std::this_thread::sleep_for(20ms);  // a second chunk, not synchronisation
        pty.WriteFromFarEnd("67890");
    });
    uint32_t delivered = 0;
    const auto start = Clock::now();
    EXPECT_EQ(device->Read(buffer, 10, &delivered), FTDEV_OK);
    EXPECT_LT(MillisecondsSince(start), 15000);
    EXPECT_EQ(std::string(buffer, delivered), "1234567890");
    farEnd.get();
}

TEST_F(SerialPtyTest, TheLineIsRawBothWays) {
    // No CR/LF mapping, no signals, no XON/XOFF eaten, NUL and 0xFF intact.
    const std::string bytes("line\n\r\x03\x11\x13\x00\xff", 11);
    uint32_t written = 0;
    EXPECT_EQ(device->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), FT_OK);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(pty.ReadAtFarEnd(bytes.size(), kPatience), bytes);

    pty.WriteFromFarEnd(bytes);
    ASSERT_EQ(device->SetTimeouts(10000, 500), FT_OK);
    uint32_t received = 0;
    EXPECT_EQ(device->ReadExact(buffer, static_cast<uint32_t>(bytes.size()), &received), FTDEV_OK);
    EXPECT_EQ(std::string(buffer, received), bytes);
}

TEST_F(SerialPtyTest, QueueCountsArrivalsWithoutAnEventLoop) {
    EXPECT_EQ(device->GetQueueStatus(nullptr), 0);
    pty.WriteFromFarEnd("seven!!");
    ASSERT_TRUE(AwaitQueue(*device, 7));
    uint32_t delivered = 0;
    EXPECT_EQ(device->Read(buffer, 7, &delivered), FTDEV_OK);
    EXPECT_EQ(delivered, 7u);
    EXPECT_EQ(device->GetQueueStatus(nullptr), 0);

    pty.WriteFromFarEnd("old");
    ASSERT_TRUE(AwaitQueue(*device, 3));
    EXPECT_EQ(device->PurgeReceive(), FT_OK);
    EXPECT_EQ(device->GetQueueStatus(nullptr), 0);
}

TEST_F(SerialPtyTest, ZeroReadTimeoutDoesNotWait) {
    ASSERT_EQ(device->SetTimeouts(0, 0), FT_OK);
    uint32_t delivered = 0;
    const auto start = Clock::now();
    EXPECT_EQ(device->Read(buffer, 10, &delivered), FTDEV_ERROR_TIMEOUT);
    EXPECT_LT(MillisecondsSince(start), 5000);
}

TEST_F(SerialPtyTest, StuckWriteEndsAtTheWriteTimeout) {
    // Nobody reads the far end, so the pseudo-terminal's buffers fill up.
    ASSERT_EQ(device->SetTimeouts(500, 200), FT_OK);
    const std::vector<uint8_t> lots(1 << 20, 0x55);
    uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_EQ(device->Write(lots.data(), static_cast<uint32_t>(lots.size()), &written), FT_OK);
    EXPECT_GE(MillisecondsSince(start), 195);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, lots.size());
}

TEST_F(SerialPtyTest, HungUpLineIsAnIoErrorNotSilence) {
    ASSERT_EQ(device->SetTimeouts(30000, 500), FT_OK);
    pty.HangUp();
    uint32_t delivered = 0;
    const auto start = Clock::now();
    EXPECT_EQ(device->Read(buffer, 10, &delivered), FT_IO_ERROR);
    EXPECT_LT(MillisecondsSince(start), 15000);
    FTDEV_STATUS status = 0;
    EXPECT_EQ(device->GetQueueStatus(&status), -1);
    EXPECT_EQ(status, FT_IO_ERROR);
    // The device keeps why, for the line after the failure's own.
    EXPECT_TRUE(device->LastOsError().HungUp);
    EXPECT_EQ(FT_CauseLine(device->LastOsError()).rfind("Причина: линия порта " + pty.SlavePath() + " оборвана", 0),
              0u);
}

TEST_F(SerialPtyTest, MissingPathIsNotFound) {
    FTDEV_STATUS status = 0;
    EXPECT_EQ(FT_Device::CreateForPath("/dev/korvel-no-such-tty", &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(OpenHandleCount(), 1u);  // only the fixture's own device
}

TEST_F(SerialPtyTest, APortOpensOnceAtATime) {
    EXPECT_EQ(device->GetInfo().SerialNumber, pty.SlavePath());
    FTDEV_STATUS status = 0;
    EXPECT_EQ(FT_Device::CreateForPath(pty.SlavePath().c_str(), &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
    device.reset();
    device = Open();
    EXPECT_NE(device, nullptr);
}

TEST_F(SerialPtyTest, ModemLinesFailOnAPseudoTerminalAndNothingElseDoes) {
    EXPECT_EQ(device->SetDtr(1), FT_NOT_SUPPORTED);
    EXPECT_EQ(device->SetRts(0), FT_NOT_SUPPORTED);
    uint32_t written = 0;
    EXPECT_EQ(device->Write("still", 5, &written), FT_OK);
    EXPECT_EQ(pty.ReadAtFarEnd(5, kPatience), "still");
}

TEST_F(SerialPtyTest, AnySpeedTheSystemTakesIsSet) {
    for (const uint32_t speed : {9600u, 250000u, 7200u, 115200u, 1200u}) {
        EXPECT_EQ(device->SetBaudRate(speed), FT_OK) << speed;
        EXPECT_EQ(pty.SlaveSpeed(), speed);
    }
    for (const uint32_t refused : {0u, 0x80000000u}) {
        EXPECT_EQ(device->SetBaudRate(refused), FT_INVALID_BAUD_RATE) << refused;
        EXPECT_EQ(pty.SlaveSpeed(), 1200u);
    }
}

TEST_F(SerialPtyTest, DataCharacteristicsReachTheLine) {
    // A pseudo-terminal keeps 8 bits and clears the parity enable, but the
    // stop bits and the parity kind (odd, mark/space) stick and show the codes.
    struct Case {
        uint8_t stop, parity;
        tcflag_t set, clear;
    };
    const Case cases[] = {
        {0, 0, 0, CSTOPB},          {2, 0, CSTOPB, 0},          {0, 1, PARODD, CMSPAR | CSTOPB},
        {0, 2, 0, PARODD | CMSPAR}, {0, 3, PARODD | CMSPAR, 0}, {2, 4, CMSPAR | CSTOPB, PARODD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stop " << int(c.stop) << " parity " << int(c.parity));
        EXPECT_EQ(device->SetDataCharacteristics(8, c.stop, c.parity), FT_OK);
        const termios settings = Settings();
        EXPECT_EQ(settings.c_cflag & CSIZE, tcflag_t{CS8});
        EXPECT_EQ(settings.c_cflag & c.set, c.set);
        EXPECT_EQ(settings.c_cflag & c.clear, 0u);
    }
    // What the line itself refuses is reported, not passed over.
    EXPECT_EQ(device->SetDataCharacteristics(7, 0, 0), FT_NOT_SUPPORTED);
    // 9 bits, 1.5 stop bits and parity code 5 are refused and change nothing.
    const tcflag_t before = Settings().c_cflag;
    EXPECT_EQ(device->SetDataCharacteristics(9, 0, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(device->SetDataCharacteristics(8, 1, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(device->SetDataCharacteristics(8, 0, 5), FT_INVALID_PARAMETER);
    EXPECT_EQ(Settings().c_cflag, before);
}

TEST_F(SerialPtyTest, FlowControlModesReachTheLine) {
    EXPECT_EQ(device->SetFlowControl(0x0100, 0, 0), FT_OK);
    EXPECT_NE(Settings().c_cflag & CRTSCTS, 0u);

    EXPECT_EQ(device->SetFlowControl(0x0400, 0x01, 0x02), FT_OK);
    termios settings = Settings();
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(settings.c_iflag & IXON, 0u);
    EXPECT_EQ(settings.c_cc[VSTART], 0x01);
    EXPECT_EQ(settings.c_cc[VSTOP], 0x02);

    EXPECT_EQ(device->SetFlowControl(0x0000, 0, 0), FT_OK);
    settings = Settings();
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);

    EXPECT_EQ(device->SetFlowControl(0x0200, 0, 0), FT_NOT_SUPPORTED);
    EXPECT_EQ(device->SetFlowControl(0x0800, 0, 0), FT_INVALID_PARAMETER);
}

}  // namespace
}  // namespace korvel::device::testing
