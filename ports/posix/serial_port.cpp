// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/posix/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/posix/line_settings.h"
#include "ports/posix/line_speed.h"

namespace korvel::ports::posix {

using device::kFtdiVendor;
using device::MakeOsError;
using device::RecordOpenError;

namespace {

using Clock = std::chrono::steady_clock;

// The speed, until the caller sets its own, as a freshly opened bridge has it.
constexpr uint32_t kFirstSpeed = 9600;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

enum class Wait { Ready, Interrupted, TimedOut, Failed };

// Waits for `events` on the descriptor; a hang-up or error without the
// wanted event is a failure.
Wait WaitFor(int fd, short events, int milliseconds) {
    pollfd item{fd, events, 0};
    const int result = ::poll(&item, 1, milliseconds);
    if (result < 0) return errno == EINTR ? Wait::Interrupted : Wait::Failed;
    if (result == 0) return Wait::TimedOut;
    return (item.revents & events) ? Wait::Ready : Wait::Failed;
}

bool WouldBlock(ssize_t result) { return result == 0 || (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)); }

// Refuses a port before it is opened, where the system can tell why: it is
// missing, not a device, or not ours to open. errno, or 0 to go on.
int RefusalBeforeOpen(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISCHR(info.st_mode)) return ENOTTY;
    if (::access(path.c_str(), R_OK | W_OK) != 0) return errno;
    // TIOCEXCL does not stop the superuser, so look for another holder's mark
    // first; the port's own open would set it and hide it.
    if (::geteuid() == 0) {
        const int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return errno;
        int exclusive = 0;
        const bool held = ::ioctl(probe, TIOCGEXCL, &exclusive) == 0 && exclusive;
        ::close(probe);
        if (held) return EBUSY;
    }
    return 0;
}

FT_STATUS RecordedOpenFailure(const std::string& path, int code) {
    RecordOpenError(MakeOsError(path, code));
    return code == ENOENT || code == ENODEV || code == ENXIO ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
}

// A request the tty does not know (a pseudo-terminal has no modem lines)
// is unsupported; anything else means the device went wrong or went away.
FT_STATUS SettingFailure(int code) { return code == ENOTTY || code == EINVAL ? FT_NOT_SUPPORTED : FT_IO_ERROR; }

}  // namespace

SerialPort::SerialPort(int fd, std::string path, const DeviceEntry& identity)
    : fd_(fd), path_(std::move(path)), identity_(identity) {}

FT_STATUS SerialPort::Open(const std::string& path, const DeviceEntry& identity, std::unique_ptr<Port>& port) {
    if (const int refused = RefusalBeforeOpen(path)) return RecordedOpenFailure(path, refused);
    // Without O_NONBLOCK the open would wait for a carrier the board never raises.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return RecordedOpenFailure(path, errno);
    std::unique_ptr<SerialPort> opened(new SerialPort(fd, path, identity));
    if (const int refused = opened->TakeHold()) return RecordedOpenFailure(path, refused);
    opened->lastError_ = OsError{};

    if ((identity.id >> 16) == kFtdiVendor) opened->SetLowLatency();
    port = std::move(opened);
    return FT_OK;
}

int SerialPort::TakeHold() {
    // The advisory lock first: until it is ours the port is another
    // program's, and its exclusive mark is not ours to set or clear.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    if (::ioctl(fd_, TIOCEXCL) != 0) return errno;
    exclusive_ = true;
    // Opening a tty raises DTR and RTS; the bridge's own driver leaves both
    // released, and on the board DTR is the reset line. They drop before
    // anything else reaches the bridge (each request is a USB round trip),
    // so that the pulse the open gives the board is as short as it can be;
    // RTS goes first so that a chip coming out of reset starts its program,
    // not its loader. A line without modem lines (a pseudo-terminal) refuses
    // both; that is no reason to refuse the port.
    SetRts(false);
    SetDtr(false);
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return errno;
    savedSettings_ = settings;
    MakeRawLine(settings);
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return errno;
    return SetLineSpeed(fd_, kFirstSpeed);
}

SerialPort::~SerialPort() {
    if (savedSerialFlags_) {
        serial_struct serial{};
        if (::ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
            serial.flags = *savedSerialFlags_;
            ::ioctl(fd_, TIOCSSERIAL, &serial);
        }
    }
    // The next program finds the line as it was. Another descriptor may keep
    // the tty open beyond this one, so the exclusive mark is taken back too.
    if (savedSettings_) ::tcsetattr(fd_, TCSANOW, &*savedSettings_);
    if (exclusive_) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // drops the lock
}

void SerialPort::SetLowLatency() {
    // Without it the bridge holds a lone byte, such as the loader's
    // acknowledgement, for its 16 ms latency timer.
    serial_struct serial{};
    if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return;
    const int saved = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd_, TIOCSSERIAL, &serial) == 0) savedSerialFlags_ = saved;
}

FT_STATUS SerialPort::Failed(FT_STATUS status, int code) {
    lastError_ = MakeOsError(path_, code);
    return status;
}

FT_STATUS SerialPort::HungUp() {
    lastError_ = OsError{};
    lastError_.HungUp = true;
    lastError_.Path = path_;
    return FT_IO_ERROR;
}

FT_STATUS SerialPort::LineStatus() {
    pollfd item{fd_, POLLIN, 0};
    if (::poll(&item, 1, 0) < 0) return errno == EINTR ? FT_OK : Failed(FT_IO_ERROR, errno);
    if (item.revents & POLLHUP) return HungUp();
    return (item.revents & (POLLERR | POLLNVAL)) ? Failed(FT_IO_ERROR, EIO) : FT_OK;
}

FT_STATUS SerialPort::Read(uint8_t* buffer, uint32_t count, uint32_t* received) {
    uint32_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    bool readable = false;  // poll said so, yet the read may still bring nothing
    while (got < count) {
        const ssize_t result = ::read(fd_, buffer + got, count - got);
        if (result > 0) {
            got += static_cast<uint32_t>(result);
            readable = false;
            continue;
        }
        if (result < 0 && errno == EINTR) continue;
        // Readable but empty is how a hung-up tty (an unplugged bridge, a
        // closed pseudo-terminal) answers.
        if (!WouldBlock(result) || (result == 0 && readable)) {
            *received = got;
            return result < 0 ? Failed(FT_IO_ERROR, errno) : HungUp();
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) break;
        const Wait wait = WaitFor(fd_, POLLIN, left);
        if (wait == Wait::TimedOut) break;
        if (wait == Wait::Failed) {
            *received = got;
            return LineStatus() == FT_OK ? Failed(FT_IO_ERROR, EIO) : FT_IO_ERROR;
        }
        readable = wait == Wait::Ready;
    }
    *received = got;
    return FT_OK;
}

FT_STATUS SerialPort::Write(const uint8_t* buffer, uint32_t count, uint32_t* written) {
    uint32_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
    while (sent < count) {
        const ssize_t result = ::write(fd_, buffer + sent, count - sent);
        if (result > 0) {
            sent += static_cast<uint32_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR) continue;
        if (!WouldBlock(result)) {
            *written = sent;
            return result < 0 ? Failed(FT_IO_ERROR, errno) : HungUp();
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) break;
        const Wait wait = WaitFor(fd_, POLLOUT, left);
        if (wait == Wait::TimedOut) break;
        if (wait == Wait::Failed) {
            *written = sent;
            return LineStatus() == FT_OK ? Failed(FT_IO_ERROR, EIO) : FT_IO_ERROR;
        }
    }
    // As with the bridge's own driver, a write cut short by its time-out is
    // not a failure; the count tells how much went out.
    *written = sent;
    return FT_OK;
}

template <typename Change>
FT_STATUS SerialPort::ChangeSettings(Change change) {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return Failed(SettingFailure(errno), errno);
    if (const FT_STATUS refused = change(settings); refused != FT_OK) return refused;
    // The speed field keeps what termios2 put there, a speed without a
    // constant too: the kernel takes it over unchanged.
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return Failed(SettingFailure(errno), errno);
    return FT_OK;
}

FT_STATUS SerialPort::SetBaudRate(uint32_t baudRate) {
    if (baudRate == 0 || baudRate > static_cast<uint32_t>(INT32_MAX)) return FT_INVALID_BAUD_RATE;
    const int refused = SetLineSpeed(fd_, baudRate);
    if (refused == 0) return FT_OK;
    // A device that went away fails everything; a driver that cannot make
    // the speed says EINVAL.
    const bool gone = refused == EIO || refused == ENXIO || refused == ENODEV || refused == EBADF;
    return Failed(gone ? FT_IO_ERROR : FT_INVALID_BAUD_RATE, refused);
}

FT_STATUS SerialPort::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    const FT_STATUS status =
        ChangeSettings([&](termios& settings) { return SetFraming(settings, wordLength, stopBits, parity); });
    if (status != FT_OK) return status;
    // A tty that cannot carry the word length keeps its own without a word
    // (a pseudo-terminal stays at 8 bits); the caller hears of it.
    termios now{};
    if (::tcgetattr(fd_, &now) != 0) return Failed(SettingFailure(errno), errno);
    const tcflag_t asked = wordLength == FT_BITS_7 ? CS7 : CS8;
    return (now.c_cflag & CSIZE) == asked ? FT_OK : Failed(FT_NOT_SUPPORTED, ENOTTY);
}

FT_STATUS SerialPort::SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) {
    return ChangeSettings([&](termios& settings) { return SetFlow(settings, mode, xon, xoff); });
}

FT_STATUS SerialPort::SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) {
    readTimeoutMs_ = readTimeout;
    writeTimeoutMs_ = writeTimeout;
    return FT_OK;
}

FT_STATUS SerialPort::SetModemLine(int line, bool asserted) {
    if (::ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &line) == 0) return FT_OK;
    return Failed(SettingFailure(errno), errno);
}

FT_STATUS SerialPort::SetDtr(bool asserted) { return SetModemLine(TIOCM_DTR, asserted); }

FT_STATUS SerialPort::SetRts(bool asserted) { return SetModemLine(TIOCM_RTS, asserted); }

FT_STATUS SerialPort::GetQueueStatus(uint32_t* rxBytes) {
    // A hang-up first: the count fails too then, with a vaguer errno.
    if (const FT_STATUS line = LineStatus(); line != FT_OK) return line;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return Failed(FT_IO_ERROR, errno);
    *rxBytes = static_cast<uint32_t>(waiting);
    return FT_OK;
}

FT_STATUS SerialPort::Purge(uint32_t mask) {
    const bool rx = mask & FT_PURGE_RX, tx = mask & FT_PURGE_TX;
    if (!rx && !tx) return FT_OK;
    const int queues = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
    return ::tcflush(fd_, queues) == 0 ? FT_OK : Failed(FT_IO_ERROR, errno);
}

FT_STATUS SerialPort::GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber, std::string* description) {
    *type = identity_.type;
    *id = identity_.id;
    *serialNumber = identity_.serialNumber;
    *description = identity_.description;
    return FT_OK;
}

}  // namespace korvel::ports::posix
