// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842's serial download loader in ROM, as far as its public protocol
// goes: the identification after reset, then packets 07 0E N command operands
// checksum, each answered with ACK (0x06) or NAK (0x07). It knows the
// commands C (erase program memory), A (erase program and data memory), W
// (program bytes at a 24-bit address), E (write a 4-byte page of data memory)
// and B (change its bit rate through timer 3), and the page write 07 'Q' page
// 256 bytes checksum; anything else is refused. It starts at 9600 bit/s, 8N1.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/flash.h"
#include "sim/board/sim_time.h"
#include "sim/board/uart_wire.h"
#include "sim/board/user_program.h"

namespace korvel::sim {

inline constexpr uint8_t kLoaderAck = 0x06;
inline constexpr uint8_t kLoaderNak = 0x07;
inline constexpr size_t kIdentificationSize = 25;
// The loader's core clock, from which timer 3 makes its bit rate.
inline constexpr double kLoaderCoreClock = 8388608.0;
inline constexpr size_t kLoaderPageSize = 256;  // Q
inline constexpr size_t kDataPageSize = 4;      // E

// The bit rate timer 3 gives for T3CON and T3FD: 2·fcore / (2^(DIV−1)·(T3FD+64)),
// DIV being T3CON's low three bits; 0 unless T3CON's enable bit (7) is set.
double Timer3BitRate(uint8_t t3con, uint8_t t3fd);

// The fields of the identification; each is padded with blanks or cut to its size.
struct LoaderIdentity {
    std::string product = "ADI 842";  // 10 bytes
    std::string version = "V216";     // 4 bytes
    std::string extra;                // 8 bytes after CR LF
};

// Product, version, CR LF, extra, and a last byte that makes all 25 sum to 0 mod 256.
std::array<uint8_t, kIdentificationSize> IdentificationBytes(const LoaderIdentity& identity);

// How long the loader is busy before it answers. The figures are the order of
// the ADuC8xx datasheets' Flash/EE times (page and mass erase in the
// milliseconds, a byte in some microseconds), rounded up.
struct LoaderTiming {
    SimTime eraseProgram = std::chrono::milliseconds(20);
    SimTime eraseData = std::chrono::milliseconds(20);
    SimTime programByte = std::chrono::microseconds(15);
};

// The answer to packet number `packet` (1-based, counted since the faults
// were set): `reply` instead of the loader's own, none at all when empty.
// The packet is then not carried out.
struct ReplyFault {
    uint32_t packet = 1;
    std::optional<uint8_t> reply = kLoaderNak;
};

struct LoaderFaults {
    bool silent = false;                         // sends nothing at all, not even the identification
    std::optional<size_t> identificationLength;  // sends only this many bytes of it
    std::vector<ReplyFault> replies;
    // A loader without the speed change B and the page write Q: it refuses
    // B as an unknown command and does not take 07 'Q' for a packet start.
    bool withoutFastMode = false;
};

// One complete packet as the loader took it.
struct LoaderPacket {
    uint8_t command = 0;      // 0 when the packet had no command byte
    uint32_t address = 0;     // W, Q: program memory; E: data memory
    uint32_t dataLength = 0;  // W, Q, E
    bool checksumOk = false;
    bool carriedOut = false;
    std::optional<uint8_t> reply;
};

class RomLoader {
public:
    RomLoader(LoaderIdentity identity, LoaderTiming timing);

    // What the loader's UART is set to now: 9600 bit/s after each start, the
    // rate of an acknowledged B from then on.
    UartFormat Format() const { return format_; }

    void SetFaults(LoaderFaults faults);
    // The chip left reset into the loader at `at`: it forgets any half packet
    // and sends its identification.
    void Start(SimTime at, UartTx& tx);
    // A byte the chip's UART received at `at`. Returns the packet it completed, if any.
    std::optional<LoaderPacket> Receive(const WireByte& byte, SimTime at, Flash& flash, UartTx& tx);

private:
    enum class Stage { Hunt, SecondStart, Count, Body, Checksum, Page };

    std::optional<LoaderPacket> Take(uint8_t byte, SimTime at, Flash& flash, UartTx& tx);
    LoaderPacket Execute(uint8_t checksum, Flash& flash, SimTime* busy);
    LoaderPacket WritePage(Flash& flash, SimTime* busy);
    // Counts a complete packet; the fault set for it, if any.
    const ReplyFault* CountPacket();

    LoaderIdentity identity_;
    LoaderTiming timing_;
    LoaderFaults faults_;
    UartFormat format_;
    std::optional<UartFormat> nextFormat_;  // after the reply to B has gone
    uint32_t packets_ = 0;
    Stage stage_ = Stage::Hunt;
    uint8_t count_ = 0;
    std::vector<uint8_t> body_;  // for Q: the page number, the data and the checksum
    // While the loader erases or programs it does not read its UART: the one
    // byte that arrives first waits in SBUF, later ones are overrun and lost.
    SimTime busyUntil_{};
    std::optional<uint8_t> held_;
};

}  // namespace korvel::sim
