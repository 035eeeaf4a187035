// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "sim/board/ft232r.h"
#include "sim/board/uart_wire.h"

namespace korvel::sim {
namespace {

UartFormat Format(double baud, uint8_t dataBits = 8, Parity parity = Parity::None, uint8_t stopBits = 1) {
    return UartFormat{baud, dataBits, parity, stopBits};
}

TEST(UartWire, SameFormatDeliversEveryByteIntact) {
    const UartFormat formats[] = {Format(9600),
                                  Format(115200),
                                  Format(300),
                                  Format(3'000'000),
                                  Format(9600, 7, Parity::Even),
                                  Format(19200, 8, Parity::Odd, 2),
                                  Format(57600, 8, Parity::Mark),
                                  Format(57600, 8, Parity::Space)};
    for (const UartFormat& format : formats) {
        const uint8_t mask = static_cast<uint8_t>((1u << format.dataBits) - 1);
        for (int b = 0; b < 256; ++b) {
            const auto got = ReceiveFrame(static_cast<uint8_t>(b), format, format);
            ASSERT_EQ(got.size(), 1u) << format.baud << " byte " << b;
            EXPECT_EQ(got[0], (WireByte{static_cast<uint8_t>(b & mask), false, false})) << format.baud << " byte " << b;
        }
    }
}

TEST(UartWire, ToleratesAFewPercentButNotTen) {
    auto intact = [](double senderBaud) {
        int good = 0;
        for (int b = 0; b < 256; ++b) {
            const auto got = ReceiveFrame(static_cast<uint8_t>(b), Format(senderBaud), Format(9600));
            good += got.size() == 1 && got[0] == WireByte{static_cast<uint8_t>(b), false, false};
        }
        return good;
    };
    EXPECT_EQ(intact(9600 * 1.03), 256);
    EXPECT_EQ(intact(9600 * 0.97), 256);
    EXPECT_LT(intact(9600 * 1.10), 256);
    EXPECT_LT(intact(9600 * 0.90), 256);
}

TEST(UartWire, SlowSenderFastReceiverSeesStartBitsAsZeros) {
    // At twelve receiver bits per sender bit the start bit alone fills a whole
    // frame, and each later falling edge of the sender starts another.
    EXPECT_EQ(ReceiveFrame(0x00, Format(9600), Format(115200)), (std::vector<WireByte>{{0x00, true, false}}));
    EXPECT_EQ(ReceiveFrame(0x55, Format(9600), Format(115200)), std::vector<WireByte>(5, WireByte{0x00, true, false}));
}

TEST(UartWire, FastSenderSlowReceiverSamplesOneBitOrNothing) {
    // The slow receiver's start sample falls on the sender's sixth bit (data
    // bit 5): low gives a byte read from the idle line, high a false start.
    EXPECT_EQ(ReceiveFrame(0x00, Format(115200), Format(9600)), (std::vector<WireByte>{{0xFF, false, false}}));
    EXPECT_TRUE(ReceiveFrame(0xFF, Format(115200), Format(9600)).empty());
    EXPECT_TRUE(ReceiveFrame(0x20, Format(115200), Format(9600)).empty());
}

TEST(UartWire, FormatMismatchFlagsFramingAndParity) {
    // Even parity of 0x03 is 0, read as the stop bit by an 8N1 receiver.
    EXPECT_EQ(ReceiveFrame(0x03, Format(9600, 8, Parity::Even), Format(9600)),
              (std::vector<WireByte>{{0x03, true, false}}));
    EXPECT_EQ(ReceiveFrame(0x01, Format(9600, 8, Parity::Even), Format(9600)),
              (std::vector<WireByte>{{0x01, false, false}}));
    // An 8E1 receiver reads the sender's stop bit as parity.
    EXPECT_EQ(ReceiveFrame(0x03, Format(9600), Format(9600, 8, Parity::Even)),
              (std::vector<WireByte>{{0x03, false, true}}));
    EXPECT_EQ(ReceiveFrame(0x01, Format(9600), Format(9600, 8, Parity::Even)),
              (std::vector<WireByte>{{0x01, false, false}}));
}

TEST(UartWire, FrameTimeCountsEveryBit) {
    EXPECT_EQ(FrameTime(Format(9600)), SimTime(1'041'667));
    EXPECT_EQ(FrameTime(Format(9600, 8, Parity::Even, 2)), SimTime(1'250'000));
    EXPECT_EQ(FrameTime(Format(115200, 7)), SimTime(78'125));
}

TEST(Ft232rBaudRate, MakesWhatTheDivisorAllows) {
    struct Case {
        uint32_t requested;
        std::optional<double> actual;
    };
    const Case cases[] = {
        {9600, 9600.0}, {115200, 3e6 / 26},   {3'000'000, 3e6},  {2'000'000, 2e6},          {1'000'000, 1e6},
        {300, 300.0},   {184, 24e6 / 130435}, {0, std::nullopt}, {3'000'001, std::nullopt}, {100, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto actual = Ft232rBaudRate(c.requested);
        ASSERT_EQ(actual.has_value(), c.actual.has_value()) << c.requested;
        if (actual) {
            EXPECT_DOUBLE_EQ(*actual, *c.actual) << c.requested;
        }
    }
}

}  // namespace
}  // namespace korvel::sim
