// SPDX-License-Identifier: GPL-3.0-or-later
// A USB/IP server on the loopback that exports one FT232R with the virtual
// board behind it, for a kernel's own ftdi_sio to bind (vhci-hcd in a guest).
//
//   korvel-usbip-ft232r [--port N] [--serial S] [--log FILE]
//
// prints the port it listens on (N = 0: one the system picks).
// The same port also takes one-line commands, told apart from USB/IP by their
// first byte (USB/IP's version starts with 0x01); the reply ends the connection:
//   unplug        ends the imported device's connection, as a pulled cable;
//                 the device is not offered until `plug`
//   plug          offers the device again
//   mark NAME     a line in the log; `log` replies with what followed it
//   log           the log since the last mark
//   image         the board's program flash, 0xF800 raw bytes
//   fault F       misbehaves until `fault clear`: `stall-modem-ctrl` stalls
//                 every SET_MODEM_CTRL (the tty's TIOCMBIS/TIOCMBIC fail);
//                 `hold-bulk-out` leaves bulk OUT transfers unanswered, as a
//                 bridge whose chip side stopped taking bytes
//
//   korvel-usbip-ft232r --relay PORT
// copies standard input to 127.0.0.1:PORT and back: QEMU's guestfwd=...-cmd:
// starts one per guest connection, where its tcp: form would carry a single
// connection for the guest's whole life.
#include <fcntl.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/usb/ft232r_usb.h"
#include "tests/support/sockets.h"
#include "tools/usbip_ft232r/board_uart_side.h"

using namespace korvel;
using Clock = std::chrono::steady_clock;
using test_support::SocketFd;

namespace {

constexpr uint16_t kVersion = 0x0111;
constexpr uint16_t kReqDevlist = 0x8005, kRepDevlist = 0x0005;
constexpr uint16_t kReqImport = 0x8003, kRepImport = 0x0003;
constexpr uint32_t kCmdSubmit = 1, kCmdUnlink = 2, kRetSubmit = 3, kRetUnlink = 4;
constexpr int32_t kEpipe = -32, kEconnreset = -104;
constexpr size_t kHeader = 48;
const char kBusId[] = "1-1";

std::string HexWord(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
}

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

enum class Fault { None, StallModemCtrl, HoldBulkOut };

struct Urb {
    uint32_t seq = 0;
    uint32_t length = 0;
    std::vector<uint8_t> data;  // OUT data
    size_t taken = 0;
};

class Server {
public:
    Server(std::string serial, FILE* log)
        : log_(log),
          start_(Clock::now()),
          uartSide_(*board_, [this](const std::string& l) { Log(l); }),
          usb_(uartSide_, std::move(serial), [this](const std::string& l) { Log(l); }) {}

    static std::shared_ptr<sim::Board> MakeBoard() {
        sim::BoardOptions options;
        options.timing = sim::TimingMode::RealTime;
        return sim::Board::Create(options).value();
    }

    bool Listen(uint16_t port);
    void Run();

private:
    struct Conn {
        SocketFd fd;
        std::vector<uint8_t> in;
        bool imported = false;
    };

    void Log(const std::string& line) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%11.3f ", ms);
        const std::string text = stamp + line;
        std::fprintf(log_, "%s\n", text.c_str());
        std::fflush(log_);
        if (line.rfind("MARK ", 0) == 0) {
            sinceMark_.clear();
            bytesOut_ = bytesIn_ = 0;
            turnarounds_ = 0;
            turnaroundSum_ = {};
        }
        sinceMark_ += text + "\n";
    }
    bool Handle(Conn& c);  // false: close it
    bool Op(Conn& c);
    bool Command(Conn& c, const std::string& line);
    bool Urbs(Conn& c);
    void Send(SocketFd fd, const std::vector<uint8_t>& bytes);
    void RetSubmit(uint32_t seq, int32_t status, const std::vector<uint8_t>& in, uint32_t outLength);
    void DeviceRecord(std::vector<uint8_t>& out);
    void Detach(const char* why);
    void Pump();

    std::shared_ptr<sim::Board> board_ = MakeBoard();
    FILE* log_;
    Clock::time_point start_;
    tools::BoardUartSide uartSide_;
    sim::Ft232rUsb usb_;
    SocketFd listen_ = test_support::kNoSocketFd;
    std::vector<Conn> conns_;
    SocketFd device_ = test_support::kNoSocketFd;  // the imported device's connection
    bool offered_ = true;
    Fault fault_ = Fault::None;
    std::deque<Urb> ins_, outs_;
    std::string sinceMark_;
    // UART bytes each way since the last mark.
    uint64_t bytesOut_ = 0, bytesIn_ = 0;
    // From bytes going to the host to the host's next bytes out: the time the
    // driver, the guest and the transport take to turn a reply round.
    std::optional<Clock::time_point> lastDataIn_;
    uint64_t turnarounds_ = 0;
    Clock::duration turnaroundSum_{};
};

bool Server::Listen(uint16_t port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0) {
        std::perror("korvel-usbip-ft232r: listen");
        return false;
    }
    // Port 0: the system's choice, told on standard output.
    socklen_t size = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
    std::printf("%u\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    return true;
}

void Server::Send(SocketFd fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long long n = test_support::SendBytes(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void Server::DeviceRecord(std::vector<uint8_t>& out) {
    std::string path = "/sys/devices/pci0000:00/0000:00:1d.1/usb2/1-1";
    path.resize(256, '\0');
    out.insert(out.end(), path.begin(), path.end());
    std::string bus = kBusId;
    bus.resize(32, '\0');
    out.insert(out.end(), bus.begin(), bus.end());
    Put(out, 1, 4);  // busnum
    Put(out, 2, 4);  // devnum
    Put(out, 2, 4);  // full speed
    const auto& d = usb_.DeviceDescriptor();
    Put(out, d[8] | d[9] << 8, 2);
    Put(out, d[10] | d[11] << 8, 2);
    Put(out, d[12] | d[13] << 8, 2);
    out.insert(out.end(), {0, 0, 0, 1, 1, 1});  // class, subclass, protocol, config, configs, interfaces
}

void Server::RetSubmit(uint32_t seq, int32_t status, const std::vector<uint8_t>& in, uint32_t outLength) {
    std::vector<uint8_t> out;
    Put(out, kRetSubmit, 4);
    Put(out, seq, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, static_cast<uint32_t>(status), 4);
    Put(out, in.empty() ? outLength : static_cast<uint32_t>(in.size()), 4);
    Put(out, 0, 4);           // start frame
    Put(out, 0xFFFFFFFF, 4);  // not isochronous
    Put(out, 0, 4);           // errors
    out.resize(kHeader, 0);
    out.insert(out.end(), in.begin(), in.end());
    Send(device_, out);
}

void Server::Detach(const char* why) {
    if (device_ == test_support::kNoSocketFd) return;
    Log(std::string("UNPLUG ") + why);
    for (auto& c : conns_)
        if (c.fd == device_) ::shutdown(c.fd, SHUT_RDWR);
    device_ = test_support::kNoSocketFd;
    ins_.clear();
    outs_.clear();
    board_->Unplug();
    board_->Close();
}

bool Server::Command(Conn& c, const std::string& line) {
    std::string reply = "ok\n";
    if (line == "unplug") {
        offered_ = false;
        Detach("(cable pulled)");
    } else if (line == "plug") {
        offered_ = true;
        Log("PLUG offered again");
    } else if (line.rfind("mark ", 0) == 0) {
        Log("MARK " + line.substr(5));
    } else if (line == "log") {
        char average[32];
        std::snprintf(
            average, sizeof average, "%.2f",
            turnarounds_ ? std::chrono::duration<double, std::milli>(turnaroundSum_).count() / turnarounds_ : 0.0);
        reply = sinceMark_ + "BYTES out=" + std::to_string(bytesOut_) + " in=" + std::to_string(bytesIn_) +
                " turnarounds=" + std::to_string(turnarounds_) + " average_ms=" + average + "\n";
    } else if (line == "fault stall-modem-ctrl" || line == "fault hold-bulk-out" || line == "fault clear") {
        fault_ = line == "fault clear"           ? Fault::None
                 : line == "fault hold-bulk-out" ? Fault::HoldBulkOut
                                                 : Fault::StallModemCtrl;
        Log("FAULT " + line.substr(6));
    } else if (line == "image") {
        const auto program = board_->GetFlash().Program();
        reply.assign(program.begin(), program.end());
    } else {
        reply = "unknown command\n";
    }
    Send(c.fd, std::vector<uint8_t>(reply.begin(), reply.end()));
    return false;
}

bool Server::Op(Conn& c) {
    if (c.in.size() < 8) return true;
    const uint16_t code = static_cast<uint16_t>(Get(&c.in[2], 2));
    std::vector<uint8_t> out;
    if (code == kReqDevlist) {
        c.in.erase(c.in.begin(), c.in.begin() + 8);
        Put(out, kVersion, 2);
        Put(out, kRepDevlist, 2);
        Put(out, 0, 4);
        const bool listed = offered_ && device_ == test_support::kNoSocketFd;
        Put(out, listed ? 1 : 0, 4);
        if (listed) {
            DeviceRecord(out);
            out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0});
        }
        Send(c.fd, out);
        return false;
    }
    if (code != kReqImport) return false;
    if (c.in.size() < 8 + 32) return true;
    const std::string bus(reinterpret_cast<const char*>(&c.in[8]));
    c.in.erase(c.in.begin(), c.in.begin() + 40);
    const bool ok = offered_ && device_ == test_support::kNoSocketFd && bus == kBusId;
    Put(out, kVersion, 2);
    Put(out, kRepImport, 2);
    Put(out, ok ? 0 : 1, 4);
    if (ok) DeviceRecord(out);
    Send(c.fd, out);
    if (!ok) {
        Log("IMPORT refused");
        return false;
    }
    c.imported = true;
    device_ = c.fd;
    int one = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    board_->PlugIn();
    board_->Open();
    board_->SetTimeouts(1, 1);
    board_->SetLatencyTimer(usb_.Latency());
    Log("IMPORT attached");
    return true;
}

bool Server::Urbs(Conn& c) {
    while (c.in.size() >= kHeader) {
        const uint8_t* h = c.in.data();
        const uint32_t command = Get(h, 4), seq = Get(h + 4, 4), direction = Get(h + 12, 4), ep = Get(h + 16, 4);
        if (command == kCmdUnlink) {
            const uint32_t victim = Get(h + 20, 4);
            c.in.erase(c.in.begin(), c.in.begin() + kHeader);
            int32_t status = 0;
            for (auto* q : {&ins_, &outs_})
                for (auto it = q->begin(); it != q->end(); ++it)
                    if (it->seq == victim) {
                        q->erase(it);
                        status = kEconnreset;
                        break;
                    }
            std::vector<uint8_t> out;
            Put(out, kRetUnlink, 4);
            Put(out, seq, 4);
            Put(out, 0, 12);
            Put(out, static_cast<uint32_t>(status), 4);
            out.resize(kHeader, 0);
            Send(device_, out);
            continue;
        }
        if (command != kCmdSubmit) return false;
        const uint32_t length = Get(h + 24, 4);
        const size_t outBytes = direction == 0 ? length : 0;
        if (c.in.size() < kHeader + outBytes) return true;
        uint8_t setup[8];
        std::memcpy(setup, h + 40, 8);
        Urb urb{seq, length, std::vector<uint8_t>(c.in.begin() + kHeader, c.in.begin() + kHeader + outBytes), 0};
        c.in.erase(c.in.begin(), c.in.begin() + kHeader + outBytes);
        if (ep == 0) {
            const auto request = sim::UsbSetup::FromBytes(setup);
            if (fault_ == Fault::StallModemCtrl && request.requestType == 0x40 && request.request == 0x01) {
                Log("FAULT stalled MODEM_CTRL value=0x" + HexWord(request.value));
                RetSubmit(seq, kEpipe, {}, 0);
                continue;
            }
            const auto reply = usb_.Control(request, urb.data);
            if (!reply)
                RetSubmit(seq, kEpipe, {}, 0);
            else
                RetSubmit(seq, 0, *reply, direction == 0 ? length : 0);
            uartSide_.WatchChip();
        } else if (ep == (sim::Ft232rUsb::kBulkIn & 0x0F) && direction == 1) {
            ins_.push_back(std::move(urb));
        } else if (ep == sim::Ft232rUsb::kBulkOut && direction == 0) {
            if (lastDataIn_) {
                turnaroundSum_ += Clock::now() - *lastDataIn_;
                ++turnarounds_;
                lastDataIn_.reset();
            }
            outs_.push_back(std::move(urb));
        } else {
            Log("STALL endpoint " + std::to_string(ep));
            RetSubmit(seq, kEpipe, {}, 0);
        }
    }
    return true;
}

bool Server::Handle(Conn& c) {
    if (c.imported) return Urbs(c);
    if (c.in.empty()) return true;
    if (c.in[0] == 0x01) return Op(c);
    const auto end = std::find(c.in.begin(), c.in.end(), '\n');
    if (end == c.in.end()) return c.in.size() < 256;
    return Command(c, std::string(c.in.begin(), end));
}

void Server::Pump() {
    if (device_ == test_support::kNoSocketFd) return;
    while (!outs_.empty() && fault_ != Fault::HoldBulkOut) {
        Urb& u = outs_.front();
        const size_t taken = usb_.BulkOut(u.data.data() + u.taken, u.data.size() - u.taken);
        u.taken += taken;
        bytesOut_ += taken;
        if (board_->IsUnplugged()) return;
        if (u.taken < u.data.size()) break;
        RetSubmit(u.seq, 0, {}, u.length);
        outs_.pop_front();
    }
    while (!ins_.empty()) {
        auto packet = usb_.BulkIn(ins_.front().length, Clock::now());
        if (!packet) break;
        for (size_t i = 0; i < packet->size(); i += sim::Ft232rUsb::kPacketSize)
            bytesIn_ += std::min(packet->size() - i, sim::Ft232rUsb::kPacketSize) - 2;
        if (packet->size() > 2) lastDataIn_ = Clock::now();
        RetSubmit(ins_.front().seq, 0, *packet, 0);
        ins_.pop_front();
    }
    uartSide_.WatchChip();
}

void Server::Run() {
    for (;;) {
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        for (auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
        const bool busy = !ins_.empty() || !outs_.empty();
        test_support::PollSockets(fds.data(), static_cast<unsigned>(fds.size()), busy ? 1 : 50);
        if (fds[0].revents & POLLIN) {
            const SocketFd fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) conns_.push_back({fd, {}, false});
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Conn& c = conns_[i - 1];
            uint8_t buffer[65536];
            const long long n = test_support::ReceiveBytes(c.fd, buffer, sizeof buffer);
            bool keep = n > 0;
            if (keep) {
                c.in.insert(c.in.end(), buffer, buffer + n);
                keep = Handle(c);
            }
            if (!keep) {
                if (c.fd == device_) Detach("(connection ended)");
                ::close(c.fd);
                c.fd = test_support::kNoSocketFd;
            }
        }
        std::erase_if(conns_, [](const Conn& c) { return c.fd == test_support::kNoSocketFd; });
        Pump();
    }
}

int Relay(uint16_t port) {
    const SocketFd fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, POLLIN, 0}};
    uint8_t buffer[65536];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) return 1;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) return 0;
            const int to = i == 0 ? fd : STDOUT_FILENO;
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
                if (w <= 0) return 0;
                sent += w;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 3240;
    std::string serial = "KV000001";
    FILE* log = stderr;
    if (argc == 3 && std::string(argv[1]) == "--relay") return Relay(static_cast<uint16_t>(std::stoi(argv[2])));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--port")
            port = static_cast<uint16_t>(std::stoi(argv[i + 1]));
        else if (a == "--serial")
            serial = argv[i + 1];
        else if (a == "--log")
            log = std::fopen(argv[i + 1], "w");
        else {
            std::fprintf(stderr, "usage: korvel-usbip-ft232r [--port N] [--serial S] [--log FILE]\n");
            return 2;
        }
    }
    if (!log) return 2;
    Server server(serial, log);
    if (!server.Listen(port)) return 1;
    server.Run();
}
