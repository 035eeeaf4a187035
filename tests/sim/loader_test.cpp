// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "sim/board/rom_loader.h"
#include "tests/sim/board_harness.h"

namespace korvel::sim {
namespace {

using testing::BoardHost;
using testing::Bytes;
using testing::Packet;
using testing::ToBytes;
using testing::WritePacket;

uint8_t Sum(const Bytes& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), uint8_t{0},
                           [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        host.EnterLoader();
        ASSERT_EQ(host.Receive(kIdentificationSize).size(), kIdentificationSize);
    }
    std::vector<BoardEvent> Packets() const { return host.board->EventsOf(BoardEventKind::LoaderPacket); }
    Flash Programmed() const {
        Flash flash;
        flash.ProgramBytes(0x0000, Bytes{0x02, 0x01, 0x00});
        flash.ProgramBytes(Flash::kProgramSize - 1, Bytes{0x22});
        flash.ProgramDataBytes(0x0010, Bytes{0xAA});
        return flash;
    }

    BoardHost host;
};

TEST(LoaderIdentification, IsSentByItselfAfterResetAndSumsToZero) {
    BoardHost host;
    host.EnterLoader();
    const Bytes id = host.Receive(kIdentificationSize + 1);
    ASSERT_EQ(id.size(), kIdentificationSize);
    EXPECT_EQ(std::string(id.begin(), id.begin() + 16), "ADI 842   V216\r\n");
    EXPECT_EQ(Sum(id), 0);
    EXPECT_EQ(host.board->Chip(), ChipState::Loader);
}

TEST(BoardLog, RecordsLineChangesAndResetsInOrder) {
    BoardHost host;
    host.board->ClearEvents();
    host.EnterLoader();
    host.ResetIntoProgram();
    std::vector<std::pair<BoardEventKind, uint32_t>> seen;
    for (const BoardEvent& e : host.board->Events()) seen.emplace_back(e.kind, e.value);
    using K = BoardEventKind;
    const std::vector<std::pair<BoardEventKind, uint32_t>> expected = {
        {K::Rts, 1}, {K::Dtr, 1}, {K::ResetHeld, 0}, {K::Dtr, 0}, {K::LoaderStarted, 0},
        {K::Rts, 0}, {K::Dtr, 1}, {K::ResetHeld, 0}, {K::Dtr, 0}, {K::ProgramStarted, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(host.board->BytesFromHost().empty());
    const auto& events = host.board->Events();
    for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].wall, events[i].wall);
}

TEST(LoaderIdentification, PadsAndCutsItsFields) {
    const auto id = IdentificationBytes({"ADuC842-long-name", "V3", "12345678901"});
    const Bytes bytes(id.begin(), id.end());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), "ADuC842-loV3  \r\n12345678");
    EXPECT_EQ(Sum(bytes), 0);
}

TEST_F(Loader, EraseCommandsClearTheirArrays) {
    struct Case {
        char command;
        bool dataErased;
    };
    for (const Case c : {Case{'C', false}, Case{'A', true}}) {
        host.board->SetFlash(Programmed());
        EXPECT_EQ(host.Exchange(Packet(Bytes{static_cast<uint8_t>(c.command)})), kLoaderAck) << c.command;
        const Flash& flash = host.board->GetFlash();
        EXPECT_EQ(flash.ProgrammedBytes(), 0u) << c.command;
        EXPECT_EQ(flash.Data()[0x10], c.dataErased ? 0xFF : 0xAA) << c.command;
    }
}

TEST_F(Loader, WritesWithinProgramMemoryAndRefusesBeyondIt) {
    struct Case {
        uint32_t address;
        Bytes data;
        uint8_t reply;
    };
    const Case cases[] = {
        {0x0000, {0x02, 0x00, 0x30}, kLoaderAck},
        {0xF7FC, {1, 2, 3, 4}, kLoaderAck},  // ends on the last byte
        {0x1000, {}, kLoaderAck},            // no data at all
        {0xF7FD, {1, 2, 3, 4}, kLoaderNak},  // runs past the end
        {0xF800, {0x55}, kLoaderNak},        // data memory is not W's
        {0x010000, {0x55}, kLoaderNak},      // the top address byte counts
        {0xFF0000, {}, kLoaderNak},
    };
    for (const Case& c : cases) {
        const Flash before = host.board->GetFlash();
        EXPECT_EQ(host.Exchange(WritePacket(c.address, c.data)), c.reply) << std::hex << c.address;
        const Flash& after = host.board->GetFlash();
        if (c.reply == kLoaderNak) {
            EXPECT_EQ(after, before) << std::hex << c.address;
            continue;
        }
        for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(after.Program()[c.address + i], c.data[i]);
    }
    const auto packets = Packets();
    ASSERT_EQ(packets.size(), std::size(cases));
    EXPECT_EQ(packets[1].address, 0xF7FCu);
    EXPECT_EQ(packets[1].length, 4u);
    EXPECT_EQ(packets[5].address, 0x010000u);
}

TEST_F(Loader, RefusesMalformedPackets) {
    struct Case {
        const char* what;
        Bytes packet;
    };
    const Case cases[] = {
        {"bad checksum", Packet(Bytes{'C'}, 1)},
        {"bad checksum on a write", Packet(Bytes{'W', 0, 0, 0, 0x12}, 0x80)},
        {"unknown command", Packet(Bytes{'X'})},
        {"run is not known", Packet(Bytes{'R', 0, 0, 0})},
        {"no command byte", Packet(Bytes{})},
        {"erase with an operand", Packet(Bytes{'C', 0})},
        {"write without a whole address", Packet(Bytes{'W', 0, 0})},
    };
    host.board->SetFlash(Programmed());
    for (const Case& c : cases) EXPECT_EQ(host.Exchange(c.packet), kLoaderNak) << c.what;
    EXPECT_EQ(host.board->GetFlash(), Programmed());
    for (const BoardEvent& packet : Packets()) EXPECT_FALSE(packet.carriedOut);
}

TEST_F(Loader, SkipsBytesUntilAPacketStart) {
    host.board->SetFlash(Programmed());
    Bytes stream = ToBytes("noise");
    stream.insert(stream.end(), {0x07, 0x07, 0x0D, 0x0E, 0x07});  // a false start, then a real one
    const Bytes erase = Packet(Bytes{'C'});
    stream.insert(stream.end(), erase.begin() + 1, erase.end());
    EXPECT_EQ(host.Exchange(stream), kLoaderAck);
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets()[0].value, 'C');
    EXPECT_EQ(host.board->GetFlash().ProgrammedBytes(), 0u);
}

TEST_F(Loader, WritingWithoutEraseAndsIntoWhatIsThere) {
    EXPECT_EQ(host.Exchange(WritePacket(0x0200, {0xF0, 0x0F})), kLoaderAck);
    EXPECT_EQ(host.Exchange(WritePacket(0x0200, {0x3C, 0xFF})), kLoaderAck);
    EXPECT_EQ(host.board->GetFlash().Program()[0x200], 0x30);
    EXPECT_EQ(host.board->GetFlash().Program()[0x201], 0x0F);
}

TEST(LoaderSpeed, IdentificationReadAtAnotherSpeedIsGarbled) {
    BoardHost host;
    ASSERT_EQ(host.board->SetBaudRate(19200), HostStatus::Ok);
    host.EnterLoader();
    const auto id = IdentificationBytes({});
    const Bytes got = host.Receive(200);
    EXPECT_FALSE(got.empty());
    EXPECT_NE(got, Bytes(id.begin(), id.end()));
}

TEST(LoaderSpeed, PacketsSentAtAnotherSpeedAreNotUnderstood) {
    BoardHost host;
    host.EnterLoader();
    ASSERT_EQ(host.Receive(kIdentificationSize).size(), kIdentificationSize);
    Flash programmed;
    programmed.ProgramBytes(0, Bytes{0x12});
    host.board->SetFlash(programmed);
    ASSERT_EQ(host.board->SetBaudRate(115200), HostStatus::Ok);
    EXPECT_EQ(host.Exchange(Packet(Bytes{'C'})), std::nullopt);
    EXPECT_EQ(host.board->GetFlash(), programmed);
    EXPECT_TRUE(host.board->EventsOf(BoardEventKind::LoaderPacket).empty());
    // The board saw the bytes, as they were sent.
    EXPECT_EQ(host.board->BytesFromHost(), Packet(Bytes{'C'}));
}

// 07 'Q' page, 256 bytes, and a checksum that makes page, data and itself sum to 0.
Bytes PagePacket(uint8_t page, const Bytes& data, uint8_t checksumDelta = 0) {
    Bytes packet{0x07, 'Q', page};
    packet.insert(packet.end(), data.begin(), data.end());
    packet.push_back(static_cast<uint8_t>(0 - Sum(Bytes(packet.begin() + 2, packet.end())) + checksumDelta));
    return packet;
}

Bytes PageOf(uint8_t seed) {
    Bytes data(kLoaderPageSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + 3 * i) & 0xF6;  // no 0x07 in it
    return data;
}

const Bytes kTo115200 = Packet(Bytes{'B', 0x82, 0x09});

TEST(LoaderSpeed, Timer3MakesTheRatesFromTheCoreClock) {
    EXPECT_NEAR(Timer3BitRate(0x81, 0x09), 229824.0, 1.0);  // 230400 within 0.3 %
    EXPECT_NEAR(Timer3BitRate(0x82, 0x09), 114912.0, 1.0);  // 115200 within 0.3 %
    EXPECT_NEAR(Timer3BitRate(0x83, 0x09), 57456.0, 1.0);
    EXPECT_EQ(Timer3BitRate(0x02, 0x09), 0.0);  // timer 3 not enabled
}

TEST_F(Loader, SpeedChangeIsAcknowledgedAtTheOldRateAndHoldsUntilReset) {
    EXPECT_EQ(host.Exchange(kTo115200), kLoaderAck);
    ASSERT_EQ(host.board->SetBaudRate(115200), HostStatus::Ok);
    EXPECT_EQ(host.Exchange(PagePacket(0x12, PageOf(1))), kLoaderAck);
    const auto program = host.board->GetFlash().Program();
    EXPECT_TRUE(std::ranges::equal(program.subspan(0x1200, kLoaderPageSize), PageOf(1)));
    EXPECT_EQ(host.Exchange(WritePacket(0x0000, {0x02})), kLoaderAck);

    // A reset brings the loader back to 9600 bit/s.
    ASSERT_EQ(host.board->SetBaudRate(9600), HostStatus::Ok);
    host.EnterLoader();
    const auto id = IdentificationBytes({});
    EXPECT_EQ(host.Receive(kIdentificationSize), Bytes(id.begin(), id.end()));
}

// DIV 1: the loader's 229824 bit/s against the bridge's 230769, 0.4 % apart.
TEST_F(Loader, SpeedChangeTo230400TakesPagesFromTheBridge) {
    EXPECT_EQ(host.Exchange(Packet(Bytes{'B', 0x81, 0x09})), kLoaderAck);
    ASSERT_EQ(host.board->SetBaudRate(230400), HostStatus::Ok);
    EXPECT_EQ(host.Exchange(PagePacket(0x34, PageOf(2))), kLoaderAck);
    const auto program = host.board->GetFlash().Program();
    EXPECT_TRUE(std::ranges::equal(program.subspan(0x3400, kLoaderPageSize), PageOf(2)));
    EXPECT_EQ(host.Exchange(WritePacket(0x0000, {0x02})), kLoaderAck);
}

TEST_F(Loader, AHostThatStaysBehindTheSpeedChangeIsNotUnderstood) {
    EXPECT_EQ(host.Exchange(kTo115200), kLoaderAck);
    const auto reply = host.Exchange(PagePacket(0x12, PageOf(1)));
    EXPECT_NE(reply, std::optional<uint8_t>(kLoaderAck));
    EXPECT_EQ(host.board->GetFlash().ProgrammedBytes(), 0u);
}

TEST_F(Loader, PageWritesRefuseBadPages) {
    ASSERT_EQ(host.Exchange(kTo115200), kLoaderAck);
    ASSERT_EQ(host.board->SetBaudRate(115200), HostStatus::Ok);
    EXPECT_EQ(host.Exchange(PagePacket(0x12, PageOf(1), 1)), kLoaderNak);  // checksum
    EXPECT_EQ(host.Exchange(PagePacket(0xF8, PageOf(1))), kLoaderNak);     // data memory is not Q's
    EXPECT_EQ(host.Exchange(PagePacket(0xF7, PageOf(2))), kLoaderAck);     // the last page
    EXPECT_EQ(host.board->GetFlash().ProgrammedBytes(), 256u - std::ranges::count(PageOf(2), 0xFF));
    EXPECT_EQ(Packets().back().value, 'Q');
    EXPECT_EQ(Packets().back().address, 0xF700u);
}

TEST_F(Loader, ALoaderWithoutFastModeRefusesTheSpeedChangeAndIgnoresPages) {
    BoardFaults faults;
    faults.loaderWithoutFastMode = true;
    host.board->SetFaults(faults);
    EXPECT_EQ(host.Exchange(kTo115200), kLoaderNak);
    EXPECT_EQ(host.Exchange(PagePacket(0x12, PageOf(1))), std::nullopt);
    EXPECT_EQ(host.board->GetFlash().ProgrammedBytes(), 0u);
    EXPECT_EQ(host.Exchange(WritePacket(0x0000, {0x02})), kLoaderAck);  // still at 9600
}

TEST_F(Loader, DataMemoryTakesFourBytePages) {
    const auto dataPacket = [](uint32_t page, const Bytes& data) {
        Bytes body{'E', uint8_t(page >> 16), uint8_t(page >> 8), uint8_t(page)};
        body.insert(body.end(), data.begin(), data.end());
        return Packet(body);
    };
    EXPECT_EQ(host.Exchange(dataPacket(0x3FF, {1, 2, 3, 4})), kLoaderAck);  // the last page
    EXPECT_EQ(host.Exchange(dataPacket(0x400, {1, 2, 3, 4})), kLoaderNak);
    EXPECT_EQ(host.Exchange(dataPacket(0x001, {1, 2, 3})), kLoaderNak);
    const auto data = host.board->GetFlash().Data();
    EXPECT_EQ(Bytes(data.begin() + 0xFFC, data.end()), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(host.board->GetFlash().ProgrammedBytes(), 0u);
    EXPECT_EQ(Packets().front().address, 0xFFCu);
}

}  // namespace
}  // namespace korvel::sim
