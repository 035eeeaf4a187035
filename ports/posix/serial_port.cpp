// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/posix/serial_port.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace korvel::device {
namespace {

using Clock = std::chrono::steady_clock;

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

// Qt names the failure but not its errno; access was granted, so a refusal
// is another program's hold (its lock file or TIOCEXCL).
int ErrnoOf(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError: return ENOENT;
        case QSerialPort::PermissionError: return EBUSY;
        case QSerialPort::UnsupportedOperationError: return ENOTTY;
        default: return EIO;
    }
}

FT_STATUS OpenFailure(int code) {
    return code == ENOENT || code == ENODEV || code == ENXIO ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
}

FT_STATUS RecordedOpenFailure(const std::string& path, int code, std::string text = {}) {
    RecordOpenError(MakeOsError(path, code, std::move(text)));
    return OpenFailure(code);
}

FT_STATUS OperationFailure(QSerialPort::SerialPortError error) {
    // A pseudo-terminal has no modem lines; anything else means the device
    // went wrong or went away.
    return error == QSerialPort::UnsupportedOperationError ? FT_NOT_SUPPORTED : FT_IO_ERROR;
}

}  // namespace

SerialPort::SerialPort(const DeviceEntry& identity) : identity_(identity) {}

FT_STATUS SerialPort::Open(const std::string& path, const DeviceEntry& identity, std::unique_ptr<Port>& port) {
    if (const int refused = RefusalBeforeOpen(path)) return RecordedOpenFailure(path, refused);
    std::unique_ptr<SerialPort> opened(new SerialPort(identity));
    opened->path_ = path;
    QSerialPort& qport = opened->port_;
    qport.setPortName(QString::fromLocal8Bit(path.c_str()));
    if (!qport.open(QIODevice::ReadWrite))
        return RecordedOpenFailure(path, ErrnoOf(qport.error()), qport.errorString().toStdString());
    opened->fd_ = static_cast<int>(qport.handle());
    // Qt has set TIOCEXCL already; the lock is what serial tools agree on.
    ::ioctl(opened->fd_, TIOCEXCL);
    if (::flock(opened->fd_, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        qport.close();
        return RecordedOpenFailure(path, code);
    }

    // Qt would pull received bytes into its own buffer whenever an event loop
    // runs on the opening thread; all reading goes through the descriptor.
    for (QSocketNotifier* notifier : qport.findChildren<QSocketNotifier*>()) notifier->setEnabled(false);

    // Opening a tty raises DTR and RTS; the bridge's own driver leaves both
    // released, and on the board DTR is the reset line. RTS goes first so
    // that a chip coming out of reset starts its program, not its loader.
    qport.setRequestToSend(false);
    qport.setDataTerminalReady(false);
    qport.clearError();

    if ((identity.id >> 16) == kFtdiVendor) opened->SetLowLatency();
    port = std::move(opened);
    return FT_OK;
}

SerialPort::~SerialPort() {
#ifdef __linux__
    if (savedSerialFlags_) {
        serial_struct serial{};
        if (::ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
            serial.flags = *savedSerialFlags_;
            ::ioctl(fd_, TIOCSSERIAL, &serial);
        }
    }
#endif
    // port_ closes the descriptor and drops the lock file.
}

void SerialPort::SetLowLatency() {
#ifdef __linux__
    // Without it the bridge holds a lone byte, such as the loader's
    // acknowledgement, for its 16 ms latency timer.
    serial_struct serial{};
    if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return;
    const int saved = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd_, TIOCSSERIAL, &serial) == 0) savedSerialFlags_ = saved;
#endif
}

uint32_t SerialPort::TakeQtBuffered(uint8_t* buffer, uint32_t count) {
    const qint64 available = port_.bytesAvailable();
    if (available <= 0 || count == 0) return 0;
    const qint64 taken = port_.read(reinterpret_cast<char*>(buffer), std::min<qint64>(available, count));
    return taken > 0 ? static_cast<uint32_t>(taken) : 0;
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

FT_STATUS SerialPort::QtFailed(FT_STATUS status) {
    lastError_ = MakeOsError(path_, ErrnoOf(port_.error()), port_.errorString().toStdString());
    port_.clearError();
    return status;
}

FT_STATUS SerialPort::LineStatus() {
    pollfd item{fd_, POLLIN, 0};
    if (::poll(&item, 1, 0) < 0) return errno == EINTR ? FT_OK : Failed(FT_IO_ERROR, errno);
    if (item.revents & POLLHUP) return HungUp();
    return (item.revents & (POLLERR | POLLNVAL)) ? Failed(FT_IO_ERROR, EIO) : FT_OK;
}

FT_STATUS SerialPort::Read(uint8_t* buffer, uint32_t count, uint32_t* received) {
    uint32_t got = TakeQtBuffered(buffer, count);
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

FT_STATUS SerialPort::SetBaudRate(uint32_t baudRate) {
    if (baudRate == 0 || baudRate > static_cast<uint32_t>(INT32_MAX)) return FT_INVALID_BAUD_RATE;
    port_.clearError();
    if (port_.setBaudRate(static_cast<qint32>(baudRate))) return FT_OK;
    const auto error = port_.error();
    return QtFailed((error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError)
                        ? FT_IO_ERROR
                        : FT_INVALID_BAUD_RATE);
}

FT_STATUS SerialPort::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    QSerialPort::DataBits bits;
    switch (wordLength) {
        case FT_BITS_8: bits = QSerialPort::Data8; break;
        case FT_BITS_7: bits = QSerialPort::Data7; break;
        default: return FT_INVALID_PARAMETER;
    }
    QSerialPort::StopBits stops;
    switch (stopBits) {
        case FT_STOP_BITS_1: stops = QSerialPort::OneStop; break;
        case FT_STOP_BITS_2: stops = QSerialPort::TwoStop; break;
        default: return FT_INVALID_PARAMETER;  // 1.5 stop bits do not exist on Linux
    }
    QSerialPort::Parity check;
    switch (parity) {
        case FT_PARITY_NONE: check = QSerialPort::NoParity; break;
        case FT_PARITY_ODD: check = QSerialPort::OddParity; break;
        case FT_PARITY_EVEN: check = QSerialPort::EvenParity; break;
        case FT_PARITY_MARK: check = QSerialPort::MarkParity; break;
        case FT_PARITY_SPACE: check = QSerialPort::SpaceParity; break;
        default: return FT_INVALID_PARAMETER;
    }
    port_.clearError();
    if (port_.setDataBits(bits) && port_.setStopBits(stops) && port_.setParity(check)) return FT_OK;
    return QtFailed(OperationFailure(port_.error()));
}

FT_STATUS SerialPort::SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) {
    QSerialPort::FlowControl flow;
    switch (mode) {
        case FT_FLOW_NONE: flow = QSerialPort::NoFlowControl; break;
        case FT_FLOW_RTS_CTS: flow = QSerialPort::HardwareControl; break;
        case FT_FLOW_XON_XOFF: flow = QSerialPort::SoftwareControl; break;
        case FT_FLOW_DTR_DSR: return FT_NOT_SUPPORTED;  // termios has no DTR/DSR handshake
        default: return FT_INVALID_PARAMETER;
    }
    port_.clearError();
    if (!port_.setFlowControl(flow)) return QtFailed(OperationFailure(port_.error()));
    if (flow != QSerialPort::SoftwareControl) return FT_OK;
    // Qt keeps the system's XON and XOFF characters; put the caller's in.
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return Failed(FT_IO_ERROR, errno);
    settings.c_cc[VSTART] = xon;
    settings.c_cc[VSTOP] = xoff;
    return ::tcsetattr(fd_, TCSANOW, &settings) == 0 ? FT_OK : Failed(FT_IO_ERROR, errno);
}

FT_STATUS SerialPort::SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) {
    readTimeoutMs_ = readTimeout;
    writeTimeoutMs_ = writeTimeout;
    return FT_OK;
}

FT_STATUS SerialPort::SetDtr(bool asserted) {
    port_.clearError();
    if (port_.setDataTerminalReady(asserted)) return FT_OK;
    return QtFailed(OperationFailure(port_.error()));
}

FT_STATUS SerialPort::SetRts(bool asserted) {
    port_.clearError();
    if (port_.setRequestToSend(asserted)) return FT_OK;
    return QtFailed(OperationFailure(port_.error()));
}

FT_STATUS SerialPort::GetQueueStatus(uint32_t* rxBytes) {
    // The system's count sees bytes that arrived with no event loop running.
    // A hang-up first: the count fails too then, with a vaguer errno.
    if (const FT_STATUS line = LineStatus(); line != FT_OK) return line;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return Failed(FT_IO_ERROR, errno);
    *rxBytes = static_cast<uint32_t>(waiting) + static_cast<uint32_t>(port_.bytesAvailable());
    return FT_OK;
}

FT_STATUS SerialPort::Purge(uint32_t mask) {
    QSerialPort::Directions directions;
    if (mask & FT_PURGE_RX) directions |= QSerialPort::Input;
    if (mask & FT_PURGE_TX) directions |= QSerialPort::Output;
    if (!directions) return FT_OK;
    port_.clearError();
    if (port_.clear(directions)) return FT_OK;
    return QtFailed(FT_IO_ERROR);
}

FT_STATUS SerialPort::GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber, std::string* description) {
    *type = identity_.type;
    *id = identity_.id;
    *serialNumber = identity_.serialNumber;
    *description = identity_.description;
    return FT_OK;
}

}  // namespace korvel::device
