// SPDX-License-Identifier: GPL-3.0-or-later
// The real serial backend against real pseudo-terminals: the test is the far
// end of the line.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "device/Ftdevice.h"
#include "device/registry.h"
#include "ports/posix/serial_backend.h"
#include "tests/device/pty_pair.h"

namespace korvel::device::testing {
using ports::posix::MakeSerialBackend;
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
    // While it is held, others see both marks: the exclusive open and the lock.
    int exclusive = 0;
    ASSERT_EQ(::ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    const int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // the superuser gets through
    if (other >= 0) {
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }
    FTDEV_STATUS status = 0;
    EXPECT_EQ(FT_Device::CreateForPath(pty.SlavePath().c_str(), &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_Device::LastOpenError().Errno, EBUSY);
    // Closing gives both back, though the tty stays open elsewhere (here, the test's own descriptor).
    device.reset();
    ASSERT_EQ(::ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    device = Open();
    EXPECT_NE(device, nullptr);
}

TEST_F(SerialPtyTest, APortAnotherProgramHoldsIsRefusedAsBusyAndKeepsItsHold) {
    device.reset();
    // The other program sets TIOCEXCL as serial tools do, or takes only the lock.
    for (const bool exclusiveMode : {true, false}) {
        SCOPED_TRACE(exclusiveMode ? "TIOCEXCL" : "flock");
        const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(exclusiveMode ? ::ioctl(holder, TIOCEXCL) : ::flock(holder, LOCK_EX | LOCK_NB), 0);
        FTDEV_STATUS status = 0;
        EXPECT_EQ(FT_Device::CreateForPath(pty.SlavePath().c_str(), &status), nullptr);
        EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
        EXPECT_EQ(FT_Device::LastOpenError().Errno, EBUSY);
        EXPECT_EQ(FT_CauseLine(FT_Device::LastOpenError()).rfind("Причина: порт " + pty.SlavePath() + " занят", 0), 0u);
        // The refused open leaves no exclusive mark on the other's port.
        int exclusive = -1;
        ASSERT_EQ(::ioctl(holder, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, exclusiveMode ? 1 : 0);
        ::ioctl(holder, TIOCNXCL);  // the test's own descriptor keeps the tty, and a mark, beyond this close
        ::close(holder);
    }
    device = Open();
    EXPECT_NE(device, nullptr);
}

TEST_F(SerialPtyTest, ClosingGivesTheLineItsSettingsBack) {
    // The line as another program left it: cooked, echoing, 4800 bit/s.
    device.reset();
    termios cooked = Settings();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(::cfsetspeed(&cooked, B4800), 0);
    ASSERT_EQ(::tcsetattr(pty.SlaveFd(), TCSANOW, &cooked), 0);
    const termios before = Settings();

    device = Open();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw while held
    EXPECT_EQ(device->SetBaudRate(128000), FT_OK);
    EXPECT_EQ(device->SetFlowControl(0x0400, 0x11, 0x13), FT_OK);
    device.reset();

    const termios after = Settings();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(pty.SlaveSpeed(), 4800u);
}

TEST_F(SerialPtyTest, ModemLinesFailOnAPseudoTerminalAndNothingElseDoes) {
    // A pseudo-terminal answers TIOCMBIS, TIOCMBIC and TIOCMGET alike with
    // ENOTTY, so the lines cannot be watched here; what can be seen is that
    // the request reached the tty and its answer reaches the user. The
    // open's own release of DTR and RTS, refused the same way, leaves no
    // error behind.
    EXPECT_TRUE(device->LastOsError().Empty());
    EXPECT_EQ(device->SetDtr(1), FT_NOT_SUPPORTED);
    EXPECT_EQ(device->LastOsError().Errno, ENOTTY);
    EXPECT_NE(FT_CauseLine(device->LastOsError()).find("без линий DTR и RTS"), std::string::npos);
    EXPECT_EQ(device->SetRts(0), FT_NOT_SUPPORTED);
    uint32_t written = 0;
    EXPECT_EQ(device->Write("still", 5, &written), FT_OK);
    EXPECT_EQ(pty.ReadAtFarEnd(5, kPatience), "still");
}

TEST_F(SerialPtyTest, AnySpeedTheSystemTakesIsSet) {
    // The speeds <termios.h> has no constant for go as numbers (termios2);
    // a pseudo-terminal keeps them as set, so they read back here. Those
    // with a constant go by it, so that other programs see them as usual.
    struct Case {
        uint32_t speed;
        speed_t constant;  // B0: none
    };
    const Case cases[] = {{9600, B9600}, {7200, B0},    {14400, B0},       {128000, B0},
                          {250000, B0},  {1200, B1200}, {115200, B115200}, {921600, B921600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(device->SetBaudRate(c.speed), FT_OK);
        EXPECT_EQ(pty.SlaveSpeed(), c.speed);
        const termios now = Settings();
        if (c.constant != B0) {
            EXPECT_EQ(::cfgetospeed(&now), c.constant);
        }
    }
    // The other settings go through <termios.h> and leave a numbered speed as it is.
    ASSERT_EQ(device->SetBaudRate(128000), FT_OK);
    EXPECT_EQ(device->SetDataCharacteristics(8, 2, 2), FT_OK);
    EXPECT_EQ(device->SetFlowControl(0x0100, 0, 0), FT_OK);
    EXPECT_EQ(pty.SlaveSpeed(), 128000u);
    for (const uint32_t refused : {0u, 0x80000000u}) {
        EXPECT_EQ(device->SetBaudRate(refused), FT_INVALID_BAUD_RATE) << refused;
        EXPECT_EQ(pty.SlaveSpeed(), 128000u);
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
