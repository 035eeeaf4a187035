// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A host for the simulated board in tests: the device opened as the program
// opens it, and the few exchanges the tests repeat.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/banner_echo_program.h"
#include "sim/board/board.h"

namespace korvel::sim::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 07 0E N body checksum, the checksum being minus the sum of N and the body;
// `checksumDelta` spoils it.
inline Bytes Packet(const Bytes& body, uint8_t checksumDelta = 0) {
    Bytes packet{0x07, 0x0E, static_cast<uint8_t>(body.size())};
    uint8_t sum = static_cast<uint8_t>(body.size());
    for (uint8_t b : body) {
        packet.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    packet.push_back(static_cast<uint8_t>(0 - sum + checksumDelta));
    return packet;
}

inline Bytes WritePacket(uint32_t address, const Bytes& data) {
    Bytes body{'W', static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
               static_cast<uint8_t>(address)};
    body.insert(body.end(), data.begin(), data.end());
    return Packet(body);
}

// The stand-in firmware whatever the flash holds, for tests of the board's
// plumbing rather than of a firmware.
inline BoardOptions WithStandIn(BoardOptions options = {}) {
    options.userProgram = [] { return std::make_unique<BannerEchoProgram>(); };
    return options;
}

class BoardHost {
public:
    explicit BoardHost(BoardOptions options = {}) {
        auto created = Board::Create(options);
        EXPECT_TRUE(created) << created.error();
        board = created ? created.value() : nullptr;
        EXPECT_EQ(board->Open(), HostStatus::Ok);
        EXPECT_EQ(board->SetBaudRate(9600), HostStatus::Ok);
        EXPECT_EQ(board->SetDataCharacteristics(8, 0, 0), HostStatus::Ok);
        EXPECT_EQ(board->SetTimeouts(500, 500), HostStatus::Ok);
    }

    // RTS on, DTR pulse, RTS off: the chip starts its loader.
    void EnterLoader() {
        board->SetRts(true);
        board->SetDtr(true);
        board->SetDtr(false);
        board->SetRts(false);
    }
    // A DTR pulse with RTS released: the chip starts its user program.
    void ResetIntoProgram() {
        board->SetDtr(true);
        board->SetDtr(false);
    }

    void Send(const Bytes& bytes) {
        uint32_t written = 0;
        ASSERT_EQ(board->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), HostStatus::Ok);
        ASSERT_EQ(written, bytes.size());
    }
    Bytes Receive(uint32_t count) {
        Bytes bytes(count);
        uint32_t received = 0;
        EXPECT_EQ(board->Read(bytes.data(), count, &received), HostStatus::Ok);
        bytes.resize(received);
        return bytes;
    }
    // Sends a packet and reads the loader's one-byte reply, if one comes.
    std::optional<uint8_t> Exchange(const Bytes& packet) {
        Send(packet);
        const Bytes reply = Receive(1);
        return reply.empty() ? std::nullopt : std::optional(reply[0]);
    }

    std::shared_ptr<Board> board;
};

}  // namespace korvel::sim::testing
