// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/rfc2217/rfc2217_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace korvel::ports::rfc2217 {

using device::MakeOsError;
using device::RecordOpenError;

namespace {

using Clock = std::chrono::steady_clock;

// Telnet.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPT_BINARY = 0, OPT_SGA = 3, OPT_COM_PORT = 44;
// Com-port commands; the server answers each with the same code plus 100.
constexpr uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SET_CONTROL = 5,
                  PURGE_DATA = 12;
constexpr uint8_t kServerOffset = 100;
// SET-CONTROL values.
constexpr uint8_t CONTROL_NO_FLOW = 1, CONTROL_XON_XOFF = 2, CONTROL_HARDWARE = 3, DTR_ON = 8, DTR_OFF = 9, RTS_ON = 11,
                  RTS_OFF = 12;
// PURGE-DATA values.
constexpr uint8_t PURGE_RECEIVE = 1, PURGE_TRANSMIT = 2, PURGE_BOTH = 3;

constexpr int kConnectMs = 3000;
constexpr int kNegotiateMs = 2000;
constexpr int kSettingReplyMs = 2000;
// A server in front of a port without modem lines does not answer a DTR or
// RTS change at all; this long is given before the port is taken as such.
constexpr int kModemLineReplyMs = 300;
// A server may send faster than the board is read: one pass takes at most
// this much, and nothing more is taken while the queue holds the limit.
constexpr size_t kReadPassBytes = 64 * 1024;
constexpr size_t kReceiveQueueLimit = 1024 * 1024;
// A com-port reply is a few bytes; a longer subnegotiation is not one of ours.
constexpr size_t kSubnegotiationLimit = 64;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

platform::Socket ConnectTo(const NetworkAddress& address, const std::string& path) {
    platform::SocketError error;
    const platform::Socket socket = platform::Connect(address.host, address.port, kConnectMs, error);
    if (socket == platform::kNoSocket) {
        OsError failure = MakeOsError(path, error.code, error.text);
        failure.NameNotFound = error.nameNotFound;
        RecordOpenError(std::move(failure));
    }
    return socket;
}

}  // namespace

FT_STATUS Rfc2217Port::Open(const NetworkAddress& address, const std::string& path, std::unique_ptr<Port>& port) {
    const platform::Socket socket = ConnectTo(address, path);
    if (socket == platform::kNoSocket) return FT_DEVICE_NOT_OPENED;
    std::unique_ptr<Rfc2217Port> opened(new Rfc2217Port(socket, path));
    const std::vector<uint8_t> offer = {IAC,        WILL, OPT_COM_PORT, IAC,     WILL, OPT_BINARY, IAC,    DO,
                                        OPT_BINARY, IAC,  WILL,         OPT_SGA, IAC,  DO,         OPT_SGA};
    if (opened->SendRaw(offer, kNegotiateMs) < offer.size()) {
        RecordOpenError(opened->lost_ ? opened->lastError_ : MakeOsError(path, ETIMEDOUT));
        return FT_DEVICE_NOT_OPENED;
    }
    // The deadline holds whatever the server sends meanwhile.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kNegotiateMs);
    while (opened->comPortAnswer_ == 0 && !opened->lost_ && MillisecondsLeft(deadline) > 0)
        opened->Pump(MillisecondsLeft(deadline));
    if (opened->lost_) {
        RecordOpenError(opened->lastError_);
        return FT_DEVICE_NOT_OPENED;
    }
    if (opened->comPortAnswer_ == 0 && !opened->anythingArrived_) {
        // Connected, but nobody speaks.
        RecordOpenError(MakeOsError(path, ETIMEDOUT, "нет ответа на согласование RFC 2217"));
        return FT_DEVICE_NOT_OPENED;
    }
    if (opened->comPortAnswer_ <= 0) {
        RecordOpenError(MakeOsError(path, EPROTONOSUPPORT, "сервер не принимает команды COM-порта RFC 2217"));
        return FT_DEVICE_NOT_OPENED;
    }
    port = std::move(opened);
    return FT_OK;
}

Rfc2217Port::Rfc2217Port(platform::Socket socket, std::string path) : socket_(socket), path_(std::move(path)) {}

Rfc2217Port::~Rfc2217Port() { platform::CloseSocket(socket_); }

void Rfc2217Port::Lose(const platform::SocketError& error) {
    if (lost_) return;
    // A server that closes the connection is a line that hung up.
    if (error.code) {
        lastError_ = MakeOsError(path_, error.code, error.text);
    } else {
        lastError_ = OsError{};
        lastError_.HungUp = true;
        lastError_.Text = "сервер закрыл соединение";
        lastError_.Path = path_;
    }
    lost_ = true;
}

bool Rfc2217Port::Pump(int milliseconds) {
    if (lost_ || !SendOwed()) return false;
    if (received_.size() >= kReceiveQueueLimit) {
        // Full: the server waits in TCP until the board's bytes are read.
        if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    }
    platform::SocketError error;
    const int ready = platform::WaitReadable(socket_, milliseconds, error);
    if (ready < 0) {
        if (error.code == EINTR) return true;
        Lose(error);
        return false;
    }
    if (ready == 0) return true;
    uint8_t chunk[4096];
    for (size_t taken = 0; taken < kReadPassBytes && received_.size() < kReceiveQueueLimit;) {
        const long long n = platform::Receive(socket_, chunk, sizeof chunk, error);
        if (n > 0) {
            anythingArrived_ = true;
            for (long long i = 0; i < n; ++i) Take(chunk[i]);
            taken += size_t(n);
            continue;
        }
        if (n < 0 && error.code == EINTR) continue;
        if (n < 0 && error.code == EAGAIN) break;
        Lose(n == 0 ? platform::SocketError{} : error);
        return false;
    }
    return SendOwed();
}

void Rfc2217Port::Take(uint8_t byte) {
    switch (state_) {
        case State::Data:
            if (byte == IAC)
                state_ = State::Iac;
            else
                received_.push_back(byte);
            break;
        case State::Iac:
            if (byte == IAC) {
                received_.push_back(IAC);  // a data byte 0xFF, doubled by the server
                state_ = State::Data;
            } else if (byte == SB) {
                sub_.clear();
                subTooLong_ = false;
                state_ = State::Sub;
            } else if (byte == DO || byte == DONT || byte == WILL || byte == WONT) {
                verb_ = byte;
                state_ = State::Verb;
            } else {
                state_ = State::Data;  // a bare telnet command: nothing for us
            }
            break;
        case State::Verb:
            Negotiate(verb_, byte);
            state_ = State::Data;
            break;
        case State::Sub:
            if (byte == IAC)
                state_ = State::SubIac;
            else if (sub_.size() < kSubnegotiationLimit)
                sub_.push_back(byte);
            else
                subTooLong_ = true;
            break;
        case State::SubIac:
            if (byte == SE) {
                if (!subTooLong_) Subnegotiation();
                sub_.clear();
                state_ = State::Data;
            } else {
                // IAC IAC inside a subnegotiation
                if (sub_.size() < kSubnegotiationLimit)
                    sub_.push_back(byte);
                else
                    subTooLong_ = true;
                state_ = State::Sub;
            }
            break;
    }
}

void Rfc2217Port::Negotiate(uint8_t verb, uint8_t option) {
    // What we offered (WILL com-port, binary, suppress-go-ahead) and asked for
    // (DO binary, suppress-go-ahead) needs no answer; anything else is declined,
    // once: a server that repeats an offer is not answered again, and no
    // answer waits for the server to read it.
    const bool ours = option == OPT_COM_PORT || option == OPT_BINARY || option == OPT_SGA;
    switch (verb) {
        case DO:
            if (option == OPT_COM_PORT) comPortAnswer_ = 1;
            if (!ours && !declinedDo_[option]) {
                declinedDo_.set(option);
                Owe({IAC, WONT, option});
            }
            break;
        case DONT:
            if (option == OPT_COM_PORT) comPortAnswer_ = -1;
            break;
        case WILL:
            if (option != OPT_BINARY && option != OPT_SGA && !declinedWill_[option]) {
                declinedWill_.set(option);
                Owe({IAC, DONT, option});
            }
            break;
        default: break;
    }
}

void Rfc2217Port::Subnegotiation() {
    if (sub_.size() < 2 || sub_[0] != OPT_COM_PORT) return;
    const uint8_t code = sub_[1];
    ++replies_[code];
    if (code == SET_BAUDRATE + kServerOffset && sub_.size() >= 6)
        reportedBaudRate_ = uint32_t(sub_[2]) << 24 | uint32_t(sub_[3]) << 16 | uint32_t(sub_[4]) << 8 | sub_[5];
    // Whatever came before the server's purge reply was in its buffer or on
    // the way when it purged: it is dropped as the server dropped its own.
    if (code == PURGE_DATA + kServerOffset && purgesAwaited_ > 0) {
        --purgesAwaited_;
        received_.clear();
    }
}

void Rfc2217Port::Owe(const std::vector<uint8_t>& bytes) { owed_.insert(owed_.end(), bytes.begin(), bytes.end()); }

bool Rfc2217Port::SendOwed() {
    while (!owed_.empty() && !lost_) {
        platform::SocketError error;
        const long long n = platform::Send(socket_, owed_.data(), owed_.size(), error);
        if (n > 0) {
            owed_.erase(owed_.begin(), owed_.begin() + n);
            continue;
        }
        if (n < 0 && error.code == EINTR) continue;
        if (n < 0 && error.code == EAGAIN) break;
        Lose(error);
    }
    return !lost_;
}

size_t Rfc2217Port::SendRaw(const std::vector<uint8_t>& bytes, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const auto writable = [&] {
        platform::SocketError error;
        return platform::WaitWritable(socket_, MillisecondsLeft(deadline), error) > 0;
    };
    // What is owed (half of a doubled 0xFF, the rest of a command, an answer)
    // goes first, or the stream would be cut mid-sequence.
    while (!owed_.empty()) {
        if (!SendOwed()) return 0;
        if (!owed_.empty() && !writable()) return 0;
    }
    size_t sent = 0;
    while (sent < bytes.size() && !lost_) {
        platform::SocketError error;
        const long long n = platform::Send(socket_, bytes.data() + sent, bytes.size() - sent, error);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && error.code == EINTR) continue;
        if (n < 0 && error.code != EAGAIN) {
            Lose(error);
            break;
        }
        if (!writable()) break;
    }
    return sent;
}

Rfc2217Port::Reply Rfc2217Port::Command(uint8_t command, const std::vector<uint8_t>& value, int waitMs) {
    std::vector<uint8_t> bytes = {IAC, SB, OPT_COM_PORT, command};
    for (const uint8_t b : value) {
        bytes.push_back(b);
        if (b == IAC) bytes.push_back(IAC);
    }
    bytes.insert(bytes.end(), {IAC, SE});
    const uint8_t answer = uint8_t(command + kServerOffset);
    const unsigned before = replies_[answer];
    const size_t sent = SendRaw(bytes, int(writeTimeoutMs_));
    if (lost_) return Reply::Lost;
    if (sent < bytes.size()) {
        // A command cut short would swallow what follows: its rest is owed.
        Owe({bytes.begin() + long(sent), bytes.end()});
        return Reply::Silent;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (replies_[answer] == before) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return Reply::Silent;
        if (!Pump(left)) return Reply::Lost;
    }
    return Reply::Given;
}

FT_STATUS Rfc2217Port::Read(uint8_t* buffer, uint32_t count, uint32_t* received) {
    uint32_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    for (;;) {
        while (got < count && !received_.empty()) {
            buffer[got++] = received_.front();
            received_.pop_front();
        }
        if (got == count) break;
        const int left = MillisecondsLeft(deadline);
        // What the server sent before it went is read before the loss is told.
        if (!Pump(left) && received_.empty()) {
            *received = got;
            return got > 0 ? FT_OK : FT_IO_ERROR;
        }
        if (left == 0 && received_.empty()) break;
    }
    *received = got;
    return FT_OK;
}

FT_STATUS Rfc2217Port::Write(const uint8_t* buffer, uint32_t count, uint32_t* written) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count + count / 8);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(buffer[i]);
        if (buffer[i] == IAC) bytes.push_back(IAC);  // a data byte 0xFF is doubled
    }
    const size_t sent = SendRaw(bytes, int(writeTimeoutMs_));
    // Only the data bytes whose escaped form went out count as written; a
    // 0xFF of which one half went counts too, its other half owed.
    uint32_t done = 0;
    for (size_t at = 0; done < count; ++done) {
        const size_t length = buffer[done] == IAC ? 2 : 1;
        if (at + length > sent) {
            if (length == 2 && at + 1 == sent && !lost_) {
                Owe({IAC});
                ++done;
            }
            break;
        }
        at += length;
    }
    *written = done;
    return lost_ && done < count ? FT_IO_ERROR : FT_OK;
}

Rfc2217Port::Reply Rfc2217Port::Setting(uint8_t command, const std::vector<uint8_t>& value) {
    const Reply reply = Command(command, value, settingsSilent_ ? 0 : kSettingReplyMs);
    if (reply == Reply::Silent) settingsSilent_ = true;
    return reply;
}

FT_STATUS Rfc2217Port::SetBaudRate(uint32_t baudRate) {
    if (baudRate == 0) return FT_INVALID_BAUD_RATE;
    const std::vector<uint8_t> value = {uint8_t(baudRate >> 24), uint8_t(baudRate >> 16), uint8_t(baudRate >> 8),
                                        uint8_t(baudRate)};
    reportedBaudRate_ = 0;
    switch (Setting(SET_BAUDRATE, value)) {
        case Reply::Lost: return FT_IO_ERROR;
        case Reply::Silent: return FT_OK;  // a silent server is taken at its word
        case Reply::Given: break;
    }
    // The server tells the speed its port took; another than asked would
    // garble every byte.
    if (reportedBaudRate_ != 0 && reportedBaudRate_ != baudRate) {
        lastError_ = MakeOsError(
            path_, ERANGE, std::to_string(reportedBaudRate_) + " бит/с вместо " + std::to_string(baudRate) + " бит/с");
        return FT_INVALID_BAUD_RATE;
    }
    return FT_OK;
}

FT_STATUS Rfc2217Port::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    if (wordLength != FT_BITS_8 && wordLength != FT_BITS_7) return FT_INVALID_PARAMETER;
    uint8_t stop = 0;
    switch (stopBits) {
        case FT_STOP_BITS_1: stop = 1; break;
        case FT_STOP_BITS_2: stop = 2; break;
        default: return FT_INVALID_PARAMETER;
    }
    if (parity > FT_PARITY_SPACE) return FT_INVALID_PARAMETER;
    // The option counts none, odd, even, mark, space from 1.
    for (const auto& [command, value] : {std::pair{SET_DATASIZE, wordLength},
                                         std::pair{SET_PARITY, uint8_t(parity + 1)}, std::pair{SET_STOPSIZE, stop}}) {
        if (Setting(command, {value}) == Reply::Lost) return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS Rfc2217Port::SetFlowControl(uint16_t mode, uint8_t, uint8_t) {
    uint8_t value = 0;
    switch (mode) {
        case FT_FLOW_NONE: value = CONTROL_NO_FLOW; break;
        case FT_FLOW_RTS_CTS: value = CONTROL_HARDWARE; break;
        case FT_FLOW_XON_XOFF: value = CONTROL_XON_XOFF; break;  // the server's own XON and XOFF
        case FT_FLOW_DTR_DSR: return FT_NOT_SUPPORTED;
        default: return FT_INVALID_PARAMETER;
    }
    return Setting(SET_CONTROL, {value}) == Reply::Lost ? FT_IO_ERROR : FT_OK;
}

FT_STATUS Rfc2217Port::SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) {
    readTimeoutMs_ = readTimeout;
    writeTimeoutMs_ = writeTimeout;
    return FT_OK;
}

FT_STATUS Rfc2217Port::ControlLine(uint8_t command) {
    // Once the server has kept silent about a modem line, it is not waited
    // for again: a reset sequence would stall at every step.
    switch (Command(SET_CONTROL, {command}, modemLinesSilent_ ? 0 : kModemLineReplyMs)) {
        case Reply::Given: return FT_OK;
        case Reply::Lost: return FT_IO_ERROR;
        case Reply::Silent: break;
    }
    modemLinesSilent_ = true;
    return FT_NOT_SUPPORTED;  // as a local port without modem lines says
}

FT_STATUS Rfc2217Port::SetDtr(bool asserted) { return ControlLine(asserted ? DTR_ON : DTR_OFF); }

FT_STATUS Rfc2217Port::SetRts(bool asserted) { return ControlLine(asserted ? RTS_ON : RTS_OFF); }

FT_STATUS Rfc2217Port::GetQueueStatus(uint32_t* rxBytes) {
    // What came before the connection went is still there to be read.
    if (!Pump(0) && received_.empty()) return FT_IO_ERROR;
    *rxBytes = static_cast<uint32_t>(received_.size());
    return FT_OK;
}

FT_STATUS Rfc2217Port::Purge(uint32_t mask) {
    const bool receive = mask & FT_PURGE_RX;
    const bool transmit = mask & FT_PURGE_TX;
    if (!receive && !transmit) return FT_OK;
    if (receive) {
        if (!Pump(0)) return FT_IO_ERROR;
        received_.clear();
        ++purgesAwaited_;
    }
    const uint8_t value = receive && transmit ? PURGE_BOTH : receive ? PURGE_RECEIVE : PURGE_TRANSMIT;
    const Reply reply = Setting(PURGE_DATA, {value});
    if (reply == Reply::Silent && receive) --purgesAwaited_;
    return reply == Reply::Lost ? FT_IO_ERROR : FT_OK;
}

FT_STATUS Rfc2217Port::GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber,
                                     std::string* description) {
    *type = FT_DEVICE_UNKNOWN;
    *id = 0;
    *serialNumber = path_;
    *description = path_;
    return FT_OK;
}

}  // namespace korvel::ports::rfc2217
