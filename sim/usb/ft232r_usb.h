// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The FT232R as the USB host sees it: its descriptors, FTDI's vendor requests
// on endpoint 0, and the bulk endpoints (IN 0x81, OUT 0x02, 64-byte
// packets). Behind it is the bridge's UART side, reached through the narrow
// Ft232rUartSide; the transport (USB/IP, a test) calls in with setup packets
// and bulk transfers and gets back what the chip would answer.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::sim {

// What the USB face needs of the bridge's chip side.
class Ft232rUartSide {
public:
    virtual ~Ft232rUartSide() = default;
    // `rate` is what the divisor makes, rounded to whole bits per second.
    virtual void SetBaudRate(uint32_t rate) = 0;
    // D2XX's encoding: word length 7 or 8, stop bits 0 (one) or 2, parity 0-4.
    virtual void SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) = 0;
    virtual void SetFlowControl(uint16_t mode) = 0;
    virtual void SetDtr(bool asserted) = 0;
    virtual void SetRts(bool asserted) = 0;
    virtual void Purge(bool receive, bool transmit) = 0;
    virtual void SetLatencyTimer(std::chrono::milliseconds latency) = 0;
    // Takes what fits in the transmit buffer now; how many bytes it took.
    virtual size_t Write(const uint8_t* data, size_t size) = 0;
    // Bytes the bridge has released to the host (packet full or timer ticked).
    virtual size_t Read(uint8_t* out, size_t max) = 0;
};

struct UsbSetup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    static UsbSetup FromBytes(const uint8_t bytes[8]);
};

// The divisor the FT232R is given for `eighths` of its 3 MHz base (wValue in
// the low 16 bits, wIndex's bit 0 in bit 16), and the eighths a given encoding means.
uint32_t Ft232rEncodeDivisor(uint32_t eighths);
uint32_t Ft232rDecodeDivisor(uint16_t value, uint16_t index);

class Ft232rUsb {
public:
    static constexpr uint8_t kBulkIn = 0x81;
    static constexpr uint8_t kBulkOut = 0x02;
    static constexpr size_t kPacketSize = 64;

    using Clock = std::chrono::steady_clock;
    // One line for every request and line change, without the time.
    using Logger = std::function<void(const std::string&)>;

    Ft232rUsb(Ft232rUartSide& uart, std::string serial, Logger log);

    // A control transfer: the IN data, or none for a stall.
    std::optional<std::vector<uint8_t>> Control(const UsbSetup& setup, const std::vector<uint8_t>& outData);
    // Bulk OUT: how many of the bytes the chip took now (the rest is NAKed).
    size_t BulkOut(const uint8_t* data, size_t size);
    // Bulk IN with room for `capacity` bytes: packets of two status bytes and
    // up to 62 data bytes when data waits or the latency timer has run out,
    // none while the chip would NAK.
    std::optional<std::vector<uint8_t>> BulkIn(size_t capacity, Clock::time_point now);
    // When a pending bulk IN will next be answered with status only.
    Clock::time_point NextStatusPacket() const { return lastInPacket_ + latency_; }

    const std::vector<uint8_t>& DeviceDescriptor() const { return device_; }
    const std::vector<uint8_t>& ConfigurationDescriptor() const { return configuration_; }
    std::chrono::milliseconds Latency() const { return latency_; }
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }

private:
    std::optional<std::vector<uint8_t>> Standard(const UsbSetup& setup);
    std::optional<std::vector<uint8_t>> Vendor(const UsbSetup& setup);
    std::vector<uint8_t> StringDescriptor(uint8_t index) const;
    uint16_t EepromWord(uint16_t address) const;
    void ModemControl(uint16_t value);

    Ft232rUartSide& uart_;
    std::string serial_;
    Logger log_;
    std::vector<uint8_t> device_;
    std::vector<uint8_t> configuration_;
    std::chrono::milliseconds latency_{16};
    Clock::time_point lastInPacket_{};
    bool dtr_ = false;
    bool rts_ = false;
};

}  // namespace korvel::sim
