#pragma once
// The ADuC842's serial download loader in ROM, as far as its public protocol
// goes: the identification after reset, then packets 07 0E N command operands
// checksum, each answered with ACK (0x06) or NAK (0x07). It knows the
// commands C (erase program memory), A (erase program and data memory) and
// W (program bytes at a 24-bit address); anything else is refused. It talks
// at 9600 bit/s, 8N1.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/flash.h"
#include "board/sim_time.h"
#include "board/uart_wire.h"
#include "board/user_program.h"

namespace korvel::sim {

inline constexpr uint8_t kLoaderAck = 0x06;
inline constexpr uint8_t kLoaderNak = 0x07;
inline constexpr size_t kIdentificationSize = 25;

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
    bool silent = false;  // sends nothing at all, not even the identification
    std::optional<size_t> identificationLength;  // sends only this many bytes of it
    std::vector<ReplyFault> replies;
};

// One complete packet as the loader took it.
struct LoaderPacket {
    uint8_t command = 0;  // 0 when the packet had no command byte
    uint32_t address = 0;  // W only
    uint32_t dataLength = 0;  // W only
    bool checksumOk = false;
    bool carriedOut = false;
    std::optional<uint8_t> reply;
};

class RomLoader {
public:
    RomLoader(LoaderIdentity identity, LoaderTiming timing);

    static UartFormat Format() { return UartFormat{}; }

    void SetFaults(LoaderFaults faults);
    // The chip left reset into the loader at `at`: it forgets any half packet
    // and sends its identification.
    void Start(SimTime at, UartTx& tx);
    // A byte the chip's UART received at `at`. Returns the packet it completed, if any.
    std::optional<LoaderPacket> Receive(const WireByte& byte, SimTime at, Flash& flash, UartTx& tx);

private:
    enum class Stage { Hunt, SecondStart, Count, Body, Checksum };

    std::optional<LoaderPacket> Take(uint8_t byte, SimTime at, Flash& flash, UartTx& tx);
    LoaderPacket Execute(uint8_t checksum, Flash& flash, SimTime* busy);

    LoaderIdentity identity_;
    LoaderTiming timing_;
    LoaderFaults faults_;
    uint32_t packets_ = 0;
    Stage stage_ = Stage::Hunt;
    uint8_t count_ = 0;
    std::vector<uint8_t> body_;
    // While the loader erases or programs it does not read its UART: the one
    // byte that arrives first waits in SBUF, later ones are overrun and lost.
    SimTime busyUntil_{};
    std::optional<uint8_t> held_;
};

}  // namespace korvel::sim
