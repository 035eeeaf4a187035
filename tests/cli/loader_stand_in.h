// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small ADuC842 loader on the far side of a pseudo-terminal, for driving
// korvel-cli through a real serial device. A pseudo-terminal has no modem
// lines, so the stand-in takes the host's purge of its receive queue (seen in
// packet mode) as the moment the chip leaves reset, and then signs on.
// With fast mode it takes the speed change B and the page write 07 'Q': after
// acknowledging B it expects the host at the new speed (a pty's speed shows
// at its master side) and does not understand packets sent at another.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

class LoaderStandIn {
public:
    // SpeedStays: acknowledges a speed change but keeps talking at 9600 bit/s.
    // HangUpOnWrite: at the n-th W packet the board is unplugged (the far end closes).
    enum class Mode { Normal, Silent, NakOnPacket, SpeedStays, HangUpOnWrite };

    LoaderStandIn();
    ~LoaderStandIn();
    LoaderStandIn(const LoaderStandIn&) = delete;
    LoaderStandIn& operator=(const LoaderStandIn&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    void SetMode(Mode mode, int packet = 0) {
        mode_ = mode;
        nakPacket_ = packet;
    }
    void SetFastMode(bool supported) { fastMode_ = supported; }
    // The fastest rate it keeps up with: it acknowledges a change to a faster
    // one, then hears only garble there and answers nothing (0: any rate).
    void SetTopSpeed(uint32_t bitsPerSecond) { topSpeed_ = bitsPerSecond; }
    // Called (on the stand-in's thread) when the n-th W packet has arrived,
    // before it is acknowledged.
    void OnWritePacket(std::function<void(int)> hook) { onWrite_ = std::move(hook); }
    // Called (on the stand-in's thread) when the chip leaves reset, before it signs on.
    void OnSignOn(std::function<void()> hook) { onSignOn_ = std::move(hook); }
    // Replies as late as a real line at this speed would bring them: each
    // packet's bytes and the reply take 10 bit times each (0: at once).
    void SetLineSpeed(int bitsPerSecond) { lineSpeed_ = bitsPerSecond; }
    // The speed set on the line when the first W packet came.
    int FirstWriteSpeed() const { return firstWriteSpeed_; }
    void Start();
    void Stop();

    std::vector<uint8_t> Image() const;
    size_t BytesReceived() const;
    int WritePackets() const;
    int Erases() const;
    struct Seen {
        uint8_t command;  // 'Q' for a page
        uint32_t speed;   // the host's line speed when the packet arrived
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> Packets() const;

private:
    void Run();
    void HandleBytes(const uint8_t* data, size_t n);
    void Send(const std::vector<uint8_t>& bytes);
    void WaitLineTime(size_t bytes) const;
    // The packet at the front of pending_, its length (0: not complete yet).
    size_t PacketLength() const;
    std::optional<uint8_t> Carry(const std::vector<uint8_t>& packet, int& writeNumber);

    int master_ = -1;
    std::string slavePath_;
    std::atomic<Mode> mode_{Mode::Normal};
    int nakPacket_ = 0;
    int lineSpeed_ = 0;
    std::atomic<int> firstWriteSpeed_{0};
    std::atomic<bool> fastMode_{false};
    std::atomic<uint32_t> topSpeed_{0};
    uint32_t speed_ = 9600;  // the loader's own, 9600 after each reset
    std::function<void(int)> onWrite_;
    std::function<void()> onSignOn_;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> pending_;
    size_t received_ = 0;
    int writePackets_ = 0;
    int erases_ = 0;
    int packets_ = 0;
    std::vector<Seen> seen_;
};

// The line speed the terminal's settings hold (termios2, so that any speed shows).
uint32_t TerminalSpeed(int fd);

}  // namespace korvel::testing
