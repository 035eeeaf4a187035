#include "ports/rfc2217/rfc2217_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace korvel::device {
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

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

platform::Socket ConnectTo(const NetworkAddress& address, const std::string& path) {
    platform::SocketError error;
    const platform::Socket socket = platform::Connect(address.host, address.port, kConnectMs, error);
    if (socket == platform::kNoSocket) RecordOpenError(MakeOsError(path, error.code, error.text));
    return socket;
}

}  // namespace

FT_STATUS Rfc2217Port::Open(const NetworkAddress& address, const std::string& path, std::unique_ptr<Port>& port) {
    const platform::Socket socket = ConnectTo(address, path);
    if (socket == platform::kNoSocket) return FT_DEVICE_NOT_OPENED;
    std::unique_ptr<Rfc2217Port> opened(new Rfc2217Port(socket, path));
    if (!opened->SendRaw(
            {IAC, WILL, OPT_COM_PORT, IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA},
            kNegotiateMs)) {
        RecordOpenError(opened->lost_ ? opened->lastError_ : MakeOsError(path, ETIMEDOUT));
        return FT_DEVICE_NOT_OPENED;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kNegotiateMs);
    while (opened->comPortAnswer_ == 0 && !opened->lost_ && MillisecondsLeft(deadline) > 0)
        opened->Pump(MillisecondsLeft(deadline));
    if (opened->lost_) {
        RecordOpenError(opened->lastError_);
        return FT_DEVICE_NOT_OPENED;
    }
    if (opened->comPortAnswer_ <= 0) {
        RecordOpenError(MakeOsError(path, EPROTONOSUPPORT, "the server does not take RFC 2217 com-port commands"));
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
        lastError_.Text = "the server closed the connection";
        lastError_.Path = path_;
    }
    lost_ = true;
}

bool Rfc2217Port::Pump(int milliseconds) {
    if (lost_) return false;
    platform::SocketError error;
    const int ready = platform::WaitReadable(socket_, milliseconds, error);
    if (ready < 0) {
        if (error.code == EINTR) return true;
        Lose(error);
        return false;
    }
    if (ready == 0) return true;
    uint8_t chunk[4096];
    for (;;) {
        const long long n = platform::Receive(socket_, chunk, sizeof chunk, error);
        if (n > 0) {
            for (long long i = 0; i < n; ++i) Take(chunk[i]);
            continue;
        }
        if (n < 0 && error.code == EINTR) continue;
        if (n < 0 && error.code == EAGAIN) return true;
        Lose(n == 0 ? platform::SocketError{} : error);
        return false;
    }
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
            else
                sub_.push_back(byte);
            break;
        case State::SubIac:
            if (byte == SE) {
                Subnegotiation();
                state_ = State::Data;
            } else {
                sub_.push_back(byte);  // IAC IAC inside a subnegotiation
                state_ = State::Sub;
            }
            break;
    }
}

void Rfc2217Port::Negotiate(uint8_t verb, uint8_t option) {
    // What we offered (WILL com-port, binary, suppress-go-ahead) and asked for
    // (DO binary, suppress-go-ahead) needs no answer; anything else is declined.
    const bool ours = option == OPT_COM_PORT || option == OPT_BINARY || option == OPT_SGA;
    switch (verb) {
        case DO:
            if (option == OPT_COM_PORT) comPortAnswer_ = 1;
            if (!ours) SendRaw({IAC, WONT, option}, int(writeTimeoutMs_));
            break;
        case DONT:
            if (option == OPT_COM_PORT) comPortAnswer_ = -1;
            break;
        case WILL:
            if (option != OPT_BINARY && option != OPT_SGA) SendRaw({IAC, DONT, option}, int(writeTimeoutMs_));
            break;
        default: break;
    }
}

void Rfc2217Port::Subnegotiation() {
    if (sub_.size() < 2 || sub_[0] != OPT_COM_PORT) return;
    const uint8_t code = sub_[1];
    ++replies_[code];
    // Whatever came before the server's purge reply was in its buffer or on
    // the way when it purged: it is dropped as the server dropped its own.
    if (code == PURGE_DATA + kServerOffset && purgesAwaited_ > 0) {
        --purgesAwaited_;
        received_.clear();
    }
}

bool Rfc2217Port::SendRaw(const std::vector<uint8_t>& bytes, int milliseconds) {
    if (lost_) return false;
    size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (sent < bytes.size()) {
        platform::SocketError error;
        const long long n = platform::Send(socket_, bytes.data() + sent, bytes.size() - sent, error);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && error.code == EINTR) continue;
        if (n < 0 && error.code != EAGAIN) {
            Lose(error);
            return false;
        }
        if (platform::WaitWritable(socket_, MillisecondsLeft(deadline), error) <= 0) return false;
    }
    return true;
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
    if (!SendRaw(bytes, int(writeTimeoutMs_))) return lost_ ? Reply::Lost : Reply::Silent;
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
        if (!Pump(left)) {
            *received = got;
            return FT_IO_ERROR;
        }
        if (left == 0) break;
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
    if (!SendRaw(bytes, int(writeTimeoutMs_))) {
        *written = 0;
        return lost_ ? FT_IO_ERROR : FT_OK;
    }
    *written = count;
    return FT_OK;
}

FT_STATUS Rfc2217Port::SetBaudRate(uint32_t baudRate) {
    if (baudRate == 0) return FT_INVALID_BAUD_RATE;
    const std::vector<uint8_t> value = {uint8_t(baudRate >> 24), uint8_t(baudRate >> 16), uint8_t(baudRate >> 8),
                                        uint8_t(baudRate)};
    return Command(SET_BAUDRATE, value, kSettingReplyMs) == Reply::Lost ? FT_IO_ERROR : FT_OK;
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
        if (Command(command, {value}, kSettingReplyMs) == Reply::Lost) return FT_IO_ERROR;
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
    return Command(SET_CONTROL, {value}, kSettingReplyMs) == Reply::Lost ? FT_IO_ERROR : FT_OK;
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
    if (!Pump(0)) return FT_IO_ERROR;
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
    const Reply reply = Command(PURGE_DATA, {value}, kSettingReplyMs);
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

}  // namespace korvel::device
