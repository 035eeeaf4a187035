#pragma once
// A small ADuC842 loader on the far side of a pseudo-terminal, for driving
// korvel-cli through a real serial device. A pseudo-terminal has no modem
// lines, so the stand-in takes the host's purge of its receive queue (seen in
// packet mode) as the moment the chip leaves reset, and then signs on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

class LoaderStandIn {
public:
    enum class Mode { Normal, Silent, NakOnPacket };

    LoaderStandIn();
    ~LoaderStandIn();
    LoaderStandIn(const LoaderStandIn&) = delete;
    LoaderStandIn& operator=(const LoaderStandIn&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    void SetMode(Mode mode, int packet = 0) { mode_ = mode; nakPacket_ = packet; }
    // Called (on the stand-in's thread) when the n-th W packet has arrived,
    // before it is acknowledged.
    void OnWritePacket(std::function<void(int)> hook) { onWrite_ = std::move(hook); }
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

private:
    void Run();
    void HandleBytes(const uint8_t* data, size_t n);
    void Send(const std::vector<uint8_t>& bytes);
    void WaitLineTime(size_t bytes) const;
    int LineSpeed() const;

    int master_ = -1;
    std::string slavePath_;
    std::atomic<Mode> mode_{Mode::Normal};
    int nakPacket_ = 0;
    int lineSpeed_ = 0;
    std::atomic<int> firstWriteSpeed_{0};
    std::function<void(int)> onWrite_;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> pending_;
    size_t received_ = 0;
    int writePackets_ = 0;
    int erases_ = 0;
    int packets_ = 0;
};

}  // namespace korvel::testing
