// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/loader_stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace korvel::testing {
namespace {

// Plays the chip's serial loader on the master side of a pseudo-terminal, while the host opens the
// other side by its path. A thread in Run waits for input: a flush of the host's receive queue
// counts as a reset and brings the sign-on, and data goes to HandleBytes, which cuts it into
// packets, has Carry apply them to the flash image and sends the replies. One mutex guards the
// image, the counters and the bytes not yet used. Callbacks run without it, so they may call the
// getters.
constexpr size_t kFlashSize = 0xF800;

std::vector<uint8_t> Identification() {
    std::string text = "ADI 842   V216\r\n12345678";
    std::vector<uint8_t> id(text.begin(), text.end());
    const unsigned sum = std::accumulate(id.begin(), id.end(), 0u);
    // Makes all the bytes add up to 0 modulo 256: the 24 characters sum to 1174, which leaves 150,
    // so the last byte is 106.
    id.push_back(uint8_t(-sum));
    return id;
}

}  // namespace

// Zeros, not 0xFF, because writes only clear bits: without an erase first, no data gets into the
// image.
LoaderStandIn::LoaderStandIn() : image_(kFlashSize, 0x00) {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
        slavePath_ = name;
        // Raw mode turns off echo and line-end translation, which would alter binary packets.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
        // In packet mode each read from the master starts with a control byte, and that is how Run
        // learns of a flush.
        int on = 1;
        ::ioctl(master_, TIOCPKT, &on);
        // Held by no child process, so that closing it hangs the line up.
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
}

LoaderStandIn::~LoaderStandIn() {
    // The thread uses master_, so it has to end before the descriptor is closed.
    Stop();
    if (master_ >= 0) ::close(master_);
}

void LoaderStandIn::Start() {
    thread_ = std::thread([this] { Run(); });
}

// The thread sees the flag after at most one poll timeout of 20 ms, unless it is busy with a
// packet. A second call finds nothing to join.
void LoaderStandIn::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<uint8_t> LoaderStandIn::Image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

size_t LoaderStandIn::BytesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int LoaderStandIn::WritePackets() const {
    std::lock_guard lock(mutex_);
    return writePackets_;
}

int LoaderStandIn::Erases() const {
    std::lock_guard lock(mutex_);
    return erases_;
}

std::vector<LoaderStandIn::Seen> LoaderStandIn::Packets() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void LoaderStandIn::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Counts ten bits a byte, with start and stop bits: 25 bytes at 9600 take about 26 ms. A speed of
// 0 means no waiting.
void LoaderStandIn::WaitLineTime(size_t bytes) const {
    // The wire's own time, modelled: nothing else to wait for on a pseudo-terminal.
    if (lineSpeed_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(bytes * 10'000'000 / size_t(lineSpeed_)));
}

void LoaderStandIn::Run() {
    uint8_t buffer[4096];
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;  // no one has the other side open
        if (buffer[0] != TIOCPKT_DATA) {
            // The host emptied its receive queue: the chip is leaving reset.
            if (buffer[0] & TIOCPKT_FLUSHREAD) {
                {
                    std::lock_guard lock(mutex_);
                    // A reset forgets the agreed speed and any half-received packet, but the image
                    // and the counters stay.
                    speed_ = 9600;
                    pending_.clear();
                }
                if (onSignOn_) onSignOn_();
                if (mode_ != Mode::Silent) {
                    const auto id = Identification();
                    WaitLineTime(id.size());
                    Send(id);
                }
            }
            continue;
        }
        HandleBytes(buffer + 1, size_t(n - 1));
    }
}

// Gives 0 while the packet is incomplete. An ordinary one is two start bytes, a length, that many
// bytes and a checksum, so 07 0E 01 43 BC is 1 + 4 = 5 long; a 'Q' packet is always 260.
size_t LoaderStandIn::PacketLength() const {
    if (pending_.size() < 3) return 0;
    const size_t length = pending_[1] == 'Q' ? 260 : size_t(pending_[2]) + 4;
    return pending_.size() >= length ? length : 0;
}

// Carries out one whole packet; the reply, none for a packet sent at the wrong speed.
std::optional<uint8_t> LoaderStandIn::Carry(const std::vector<uint8_t>& packet, int& writeNumber) {
    const uint32_t hostSpeed = TerminalSpeed(master_);
    const uint8_t command = packet[1] == 'Q' ? 'Q' : packet[3];
    // Noted before the speed check, so packets that get no reply are listed and counted too.
    seen_.push_back({command, hostSpeed});
    ++packets_;
    // A host at another speed than the loader's would send it garble, and so
    // does any host above the speed the loader keeps up with.
    if (hostSpeed != speed_ || (topSpeed_ != 0 && speed_ > topSpeed_)) return std::nullopt;
    // Leaves out the two start bytes and takes in the checksum, so an intact packet gives 0 modulo
    // 256.
    const unsigned sum = std::accumulate(packet.begin() + 2, packet.end(), 0u);
    uint8_t reply = 0x06;
    if (sum % 256 != 0)
        reply = 0x07;
    else if (command == 'C') {
        ++erases_;
        std::fill(image_.begin(), image_.end(), 0xFF);
    } else if (command == 'W') {
        const size_t address = size_t(packet[5]) << 8 | packet[6];
        // Data starts at byte 7 and ends before the checksum, which makes size minus 8 bytes.
        // Whatever would pass the end of the image is dropped.
        for (size_t i = 0; i + 8 < packet.size() && address + i < image_.size(); ++i)
            image_[address + i] &= packet[7 + i];
        writeNumber = ++writePackets_;
        if (writeNumber == 1) firstWriteSpeed_ = int(hostSpeed);
    } else if (command == 'Q' && packet[2] < 0xF8) {
        // The page is below 0xF8, so the last byte reached is 0xF7FF, the end of the image.
        for (size_t i = 0; i < 256; ++i) image_[size_t(packet[2]) * 256 + i] &= packet[3 + i];
        writeNumber = ++writePackets_;
    } else if (command == 'B' && fastMode_ && packet.size() == 7 && packet[5] == 0x09 && packet[4] >= 0x81 &&
               packet[4] <= 0x83) {
        // T3CON's DIV halves the rate at each step from 230400.
        if (mode_ != Mode::SpeedStays) speed_ = 230400u >> (packet[4] - 0x81);
    } else {
        // Also reached by a page number or a speed setting out of range.
        reply = 0x07;
    }
    // Only the reply changes: the packet has already been carried out.
    if (mode_ == Mode::NakOnPacket && packets_ == nakPacket_) reply = 0x07;
    return reply;
}

void LoaderStandIn::HandleBytes(const uint8_t* data, size_t n) {
    // Each reply, with the number of the write packet it answers (0 for others).
    std::vector<std::pair<uint8_t, int>> replies;
    size_t packetBytes = 0;
    {
        std::lock_guard lock(mutex_);
        received_ += n;
        pending_.insert(pending_.end(), data, data + n);
        for (;;) {
            // Skip to a packet start.
            while (pending_.size() >= 2 &&
                   !(pending_[0] == 0x07 && (pending_[1] == 0x0E || (pending_[1] == 'Q' && fastMode_))))
                pending_.erase(pending_.begin());
            // An incomplete packet stays in pending_ until a later read brings the rest.
            const size_t length = PacketLength();
            if (length == 0) break;
            const std::vector<uint8_t> packet(pending_.begin(), pending_.begin() + long(length));
            pending_.erase(pending_.begin(), pending_.begin() + long(length));
            packetBytes += length;
            int writeNumber = 0;
            if (const auto reply = Carry(packet, writeNumber)) replies.emplace_back(*reply, writeNumber);
        }
    }
    if (!replies.empty()) WaitLineTime(packetBytes + replies.size());
    for (const auto& [reply, writeNumber] : replies) {
        // Runs before the reply goes out, so the host is still waiting for it.
        if (onWrite_ && writeNumber > 0) onWrite_(writeNumber);
        // In this mode nakPacket_ counts write packets, not all packets. The write is already in
        // the image, but its reply is never sent.
        if (mode_ == Mode::HangUpOnWrite && writeNumber == nakPacket_) {
            ::close(master_);
            // Keeps the destructor from closing the descriptor a second time.
            master_ = -1;
            stop_ = true;
            return;
        }
        Send({reply});
    }
}

}  // namespace korvel::testing
