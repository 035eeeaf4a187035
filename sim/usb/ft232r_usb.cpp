// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/usb/ft232r_usb.h"

#include <algorithm>
#include <cstdio>

namespace korvel::sim {
namespace {

// FTDI's vendor requests (bRequest) as the FT232R takes them.
enum : uint8_t {
    kReset = 0x00,
    kModemCtrl = 0x01,
    kSetFlowCtrl = 0x02,
    kSetBaudRate = 0x03,
    kSetData = 0x04,
    kGetModemStatus = 0x05,
    kSetLatencyTimer = 0x09,
    kGetLatencyTimer = 0x0A,
    kReadEeprom = 0x90,
};

constexpr uint16_t kVendorId = 0x0403;
constexpr uint16_t kProductId = 0x6001;
constexpr uint16_t kBcdDevice = 0x0600;
// Modem status: bit 0 is always set by the chip; CTS, DSR, RI and DCD are
// inputs the lab board leaves unconnected (pulled up, inactive).
constexpr uint8_t kModemStatus = 0x01;
// Line status: transmitter holding register and transmitter empty.
constexpr uint8_t kLineStatus = 0x60;
// The eighths of the divisor for each 3-bit fraction code the chip takes.
constexpr std::array<uint8_t, 8> kEighthsOfCode{0, 4, 2, 1, 3, 5, 6, 7};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

}  // namespace

UsbSetup UsbSetup::FromBytes(const uint8_t b[8]) {
    return UsbSetup{b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8), static_cast<uint16_t>(b[4] | b[5] << 8),
                    static_cast<uint16_t>(b[6] | b[7] << 8)};
}

uint32_t Ft232rEncodeDivisor(uint32_t eighths) {
    if (eighths == 8) return 0;   // 3 Mbit/s
    if (eighths == 12) return 1;  // 2 Mbit/s
    uint32_t code = 0;
    for (uint32_t c = 0; c < kEighthsOfCode.size(); ++c)
        if (kEighthsOfCode[c] == (eighths & 7)) code = c;
    return (eighths >> 3) | (code & 3) << 14 | (code >> 2) << 16;
}

uint32_t Ft232rDecodeDivisor(uint16_t value, uint16_t index) {
    const uint32_t whole = value & 0x3FFF;
    const uint32_t code = (value >> 14) | (index & 1) << 2;
    if (whole == 0 && code == 0) return 8;
    if (whole == 1 && code == 0) return 12;
    return whole * 8 + kEighthsOfCode[code];
}

Ft232rUsb::Ft232rUsb(Ft232rUartSide& uart, std::string serial, Logger log)
    : uart_(uart), serial_(std::move(serial)), log_(std::move(log)) {
    device_ = {18, 1, 0x00, 0x02, 0, 0, 0, 8};
    Put16(device_, kVendorId);
    Put16(device_, kProductId);
    Put16(device_, kBcdDevice);
    device_.insert(device_.end(), {1, 2, 3, 1});
    // One configuration, bus powered with remote wake-up, 90 mA; one
    // vendor-specific interface with the two bulk endpoints.
    configuration_ = {9, 2, 32,       0, 1,           1,    0,    0xA0, 45,  //
                      9, 4, 0,        0, 2,           0xFF, 0xFF, 0xFF, 2,   //
                      7, 5, kBulkIn,  2, kPacketSize, 0,    0,               //
                      7, 5, kBulkOut, 2, kPacketSize, 0,    0};
}

std::vector<uint8_t> Ft232rUsb::StringDescriptor(uint8_t index) const {
    if (index == 0) return {4, 3, 0x09, 0x04};
    std::string text = index == 1 ? "FTDI" : index == 2 ? "FT232R USB UART" : serial_;
    std::vector<uint8_t> out{static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) Put16(out, static_cast<uint8_t>(c));
    return out;
}

uint16_t Ft232rUsb::EepromWord(uint16_t address) const {
    switch (address & 0x3F) {
        case 0x01: return kVendorId;
        case 0x02: return kProductId;
        case 0x03: return kBcdDevice;
        case 0x04:
            return 0x2DA0;  // 90 mA, bus powered, remote wake-up
        // CBUS0..4: TXLED#, RXLED#, TXDEN, PWREN#, SLEEP# (the factory setting;
        // none is a GPIO, so the driver registers no GPIO lines).
        case 0x0A: return 0x1023;
        case 0x0B: return 0x0005;
        default: return 0x0000;
    }
}

std::optional<std::vector<uint8_t>> Ft232rUsb::Control(const UsbSetup& setup, const std::vector<uint8_t>&) {
    std::optional<std::vector<uint8_t>> reply;
    if ((setup.requestType & 0x60) == 0x00)
        reply = Standard(setup);
    else if ((setup.requestType & 0x60) == 0x40)
        reply = Vendor(setup);
    if (!reply) {
        char text[96];
        std::snprintf(text, sizeof text, "STALL type=0x%02x request=0x%02x value=0x%04x index=0x%04x length=%u",
                      setup.requestType, setup.request, setup.value, setup.index, setup.length);
        log_(text);
        return std::nullopt;
    }
    if (reply->size() > setup.length) reply->resize(setup.length);
    return reply;
}

std::optional<std::vector<uint8_t>> Ft232rUsb::Standard(const UsbSetup& s) {
    switch (s.request) {
        case 0x00:  // GET_STATUS
            return std::vector<uint8_t>{0, 0};
        case 0x01:  // CLEAR_FEATURE (an endpoint's halt)
        case 0x09:  // SET_CONFIGURATION
        case 0x0B:  // SET_INTERFACE
            return std::vector<uint8_t>{};
        case 0x08:  // GET_CONFIGURATION
            return std::vector<uint8_t>{1};
        case 0x06:  // GET_DESCRIPTOR
            switch (s.value >> 8) {
                case 1: return device_;
                case 2: return configuration_;
                case 3:
                    if ((s.value & 0xFF) <= 3) return StringDescriptor(static_cast<uint8_t>(s.value));
                    return std::nullopt;
                default: return std::nullopt;
            }
        default: return std::nullopt;
    }
}

void Ft232rUsb::ModemControl(uint16_t value) {
    const bool dtrMask = value & 0x0100, rtsMask = value & 0x0200;
    std::string text = "MODEM_CTRL " + Hex4(value);
    if (dtrMask) text += std::string(" DTR=") + (value & 1 ? "1" : "0");
    if (rtsMask) text += std::string(" RTS=") + (value & 2 ? "1" : "0");
    log_(text);
    if (dtrMask && bool(value & 1) != dtr_) {
        dtr_ = value & 1;
        uart_.SetDtr(dtr_);
    }
    if (rtsMask && bool(value & 2) != rts_) {
        rts_ = value & 2;
        uart_.SetRts(rts_);
    }
}

std::optional<std::vector<uint8_t>> Ft232rUsb::Vendor(const UsbSetup& s) {
    const bool in = s.requestType & 0x80;
    switch (s.request) {
        case kReset:
            if (in || s.value > 2) return std::nullopt;
            log_(s.value == 0 ? "RESET" : s.value == 1 ? "PURGE RX" : "PURGE TX");
            uart_.Purge(s.value != 2, s.value != 1);
            return std::vector<uint8_t>{};
        case kModemCtrl:
            if (in) return std::nullopt;
            ModemControl(s.value);
            return std::vector<uint8_t>{};
        case kSetFlowCtrl: {
            if (in) return std::nullopt;
            const uint16_t mode = s.index & 0xFF00;
            log_("FLOW " + Hex4(s.index) +
                 (mode == 0       ? " none"
                  : mode == 0x100 ? " rts-cts"
                  : mode == 0x200 ? " dtr-dsr"
                  : mode == 0x400 ? " xon-xoff"
                                  : " ?"));
            if (mode != 0 && mode != 0x100 && mode != 0x200 && mode != 0x400) return std::nullopt;
            uart_.SetFlowControl(mode);
            return std::vector<uint8_t>{};
        }
        case kSetBaudRate: {
            if (in) return std::nullopt;
            const uint32_t eighths = Ft232rDecodeDivisor(s.value, s.index);
            if (eighths < 8) return std::nullopt;
            const double rate = 3'000'000.0 * 8 / eighths;
            char text[96];
            std::snprintf(text, sizeof text, "BAUD value=0x%04x index=0x%04x divisor=%.3f rate=%.1f", s.value, s.index,
                          eighths / 8.0, rate);
            log_(text);
            uart_.SetBaudRate(static_cast<uint32_t>(rate + 0.5));
            return std::vector<uint8_t>{};
        }
        case kSetData: {
            if (in) return std::nullopt;
            const uint8_t bits = s.value & 0xFF, parity = (s.value >> 8) & 7, stop = (s.value >> 11) & 7;
            const bool brk = s.value & 0x4000;
            char text[96];
            std::snprintf(text, sizeof text, "DATA 0x%04x bits=%u parity=%u stop=%s%s", s.value, bits, parity,
                          stop == 0   ? "1"
                          : stop == 1 ? "1.5"
                                      : "2",
                          brk ? " BREAK" : "");
            log_(text);
            if ((bits != 7 && bits != 8) || parity > 4 || stop == 1 || stop > 2) return std::nullopt;
            uart_.SetDataCharacteristics(bits, stop == 0 ? 0 : 2, parity);
            return std::vector<uint8_t>{};
        }
        case kGetModemStatus:
            if (!in) return std::nullopt;
            log_("MODEM_STATUS -> 01 60");
            return std::vector<uint8_t>{kModemStatus, kLineStatus};
        case kSetLatencyTimer: {
            if (in) return std::nullopt;
            const unsigned ms = s.value & 0xFF;
            log_("LATENCY_SET " + std::to_string(ms));
            if (ms == 0) return std::nullopt;
            latency_ = std::chrono::milliseconds(ms);
            uart_.SetLatencyTimer(latency_);
            return std::vector<uint8_t>{};
        }
        case kGetLatencyTimer:
            if (!in) return std::nullopt;
            log_("LATENCY_GET -> " + std::to_string(latency_.count()));
            return std::vector<uint8_t>{static_cast<uint8_t>(latency_.count())};
        case kReadEeprom: {
            if (!in) return std::nullopt;
            const uint16_t word = EepromWord(s.index);
            log_("EEPROM_READ " + Hex4(s.index) + " -> " + Hex4(word));
            return std::vector<uint8_t>{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
        }
        default: return std::nullopt;
    }
}

size_t Ft232rUsb::BulkOut(const uint8_t* data, size_t size) { return uart_.Write(data, size); }

std::optional<std::vector<uint8_t>> Ft232rUsb::BulkIn(size_t capacity, Clock::time_point now) {
    std::vector<uint8_t> out;
    constexpr size_t kPayload = kPacketSize - 2;
    while (out.size() + kPacketSize <= std::max(capacity, kPacketSize)) {
        uint8_t payload[kPayload];
        const size_t n = uart_.Read(payload, kPayload);
        if (n == 0) break;
        out.push_back(kModemStatus);
        out.push_back(kLineStatus);
        out.insert(out.end(), payload, payload + n);
        if (n < kPayload) break;  // a short packet ends the transfer
    }
    if (out.empty() && now < lastInPacket_ + latency_) return std::nullopt;
    if (out.empty()) out = {kModemStatus, kLineStatus};
    lastInPacket_ = now;
    return out;
}

}  // namespace korvel::sim
