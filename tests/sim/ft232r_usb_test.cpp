// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R's USB face: the divisors ftdi_sio sends, the modem-control mask
// bits, and the bulk IN packets with their status bytes.
#include "sim/usb/ft232r_usb.h"

#include <gtest/gtest.h>

#include <deque>

#include "sim/board/ft232r.h"

namespace korvel::sim {
namespace {

struct RecordingUart final : Ft232rUartSide {
    std::vector<std::string> calls;
    std::deque<uint8_t> toHost;
    void SetBaudRate(uint32_t rate) override { calls.push_back("baud " + std::to_string(rate)); }
    void SetDataCharacteristics(uint8_t, uint8_t, uint8_t) override {}
    void SetFlowControl(uint16_t) override {}
    void SetDtr(bool on) override { calls.push_back(on ? "dtr 1" : "dtr 0"); }
    void SetRts(bool on) override { calls.push_back(on ? "rts 1" : "rts 0"); }
    void Purge(bool, bool) override {}
    void SetLatencyTimer(std::chrono::milliseconds) override {}
    size_t Write(const uint8_t*, size_t size) override { return size; }
    size_t Read(uint8_t* out, size_t max) override {
        size_t n = 0;
        for (; n < max && !toHost.empty(); ++n, toHost.pop_front()) out[n] = toHost.front();
        return n;
    }
};

UsbSetup VendorOut(uint8_t request, uint16_t value, uint16_t index = 0) { return {0x40, request, value, index, 0}; }

TEST(Ft232rUsb, DivisorsAreTheChipsForTheLoaderAndFastSpeeds) {
    struct Case {
        uint32_t rate;
        uint32_t encoded;  // wIndex bit 0 in bit 16
    };
    // 9600: 312.5; 115200: 26; 230400: 13; 57600: 52.125 (fraction code 3 in
    // wValue, none in wIndex); 3 and 2 Mbit/s have codes of their own; 300:
    // 10000 and 0.
    for (const Case c : {Case{9600, 0x4138},
                         {115200, 0x001a},
                         {230400, 0x000d},
                         {57600, 0xC034},
                         {3'000'000, 0x0000},
                         {2'000'000, 0x0001},
                         {300, 0x2710}}) {
        const uint32_t eighths = static_cast<uint32_t>(3'000'000.0 * 8 / *Ft232rBaudRate(c.rate) + 0.5);
        EXPECT_EQ(Ft232rEncodeDivisor(eighths), c.encoded) << c.rate;
        EXPECT_EQ(Ft232rDecodeDivisor(c.encoded & 0xFFFF, c.encoded >> 16), eighths) << c.rate;
    }
    // Every fraction survives the round trip, the one in wIndex too.
    for (uint32_t eighths = 16; eighths < 16 + 64; ++eighths) {
        const uint32_t e = Ft232rEncodeDivisor(eighths);
        EXPECT_EQ(Ft232rDecodeDivisor(e & 0xFFFF, e >> 16), eighths);
    }
}

TEST(Ft232rUsb, BaudRequestReachesTheUartAsTheRateItMakes) {
    RecordingUart uart;
    Ft232rUsb usb(uart, "KV1", [](const std::string&) {});
    ASSERT_TRUE(usb.Control(VendorOut(0x03, 0x4138), {}));
    ASSERT_TRUE(usb.Control(VendorOut(0x03, 0x001a), {}));
    EXPECT_EQ(uart.calls, (std::vector<std::string>{"baud 9600", "baud 115385"}));
}

TEST(Ft232rUsb, ModemControlChangesOnlyTheMaskedLines) {
    RecordingUart uart;
    Ft232rUsb usb(uart, "KV1", [](const std::string&) {});
    usb.Control(VendorOut(0x01, 0x0303), {});  // both up
    usb.Control(VendorOut(0x01, 0x0200), {});  // RTS down, DTR untouched
    usb.Control(VendorOut(0x01, 0x0001), {});  // no mask: nothing changes
    usb.Control(VendorOut(0x01, 0x0100), {});  // DTR down
    EXPECT_EQ(uart.calls, (std::vector<std::string>{"dtr 1", "rts 1", "rts 0", "dtr 0"}));
}

TEST(Ft232rUsb, UnknownRequestsStallAndAreLogged) {
    RecordingUart uart;
    std::vector<std::string> log;
    Ft232rUsb usb(uart, "KV1", [&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(usb.Control(VendorOut(0x0B, 0x0000), {}));  // bit mode
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("STALL"), std::string::npos);
    const auto status = usb.Control({0xC0, 0x05, 0, 0, 2}, {});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (std::vector<uint8_t>{0x01, 0x60}));  // transmitter empty
}

TEST(Ft232rUsb, BulkInSendsStatusAfterTheLatencyAndDataInPacketsOf62) {
    RecordingUart uart;
    Ft232rUsb usb(uart, "KV1", [](const std::string&) {});
    usb.Control(VendorOut(0x09, 4), {});
    const auto t0 = Ft232rUsb::Clock::now();
    ASSERT_TRUE(usb.BulkIn(512, t0));  // the first status packet
    EXPECT_FALSE(usb.BulkIn(512, t0 + std::chrono::milliseconds(3)));
    const auto status = usb.BulkIn(512, t0 + std::chrono::milliseconds(4));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size(), 2u);
    for (int i = 0; i < 70; ++i) uart.toHost.push_back(static_cast<uint8_t>(i));
    const auto data = usb.BulkIn(512, t0 + std::chrono::milliseconds(5));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 64u + 2 + 8);
    EXPECT_EQ((*data)[64], 0x01);
    EXPECT_EQ((*data)[65], 0x60);
    EXPECT_EQ((*data)[66], 62);
}

}  // namespace
}  // namespace korvel::sim
