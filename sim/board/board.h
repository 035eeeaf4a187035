// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The training board on the bench, in software: an FT232R bridge wired to an
// ADuC842. DTR asserted holds the chip in reset; releasing reset while RTS is
// asserted starts the ROM loader, otherwise the user program.
//
// There are no threads. The board keeps its own clock and catches up lazily
// whenever the host calls:
// - RealTime: the clock is the steady clock since the board was made; a read
//   that must wait sleeps until the data's arrival or the time-out. The
//   firmware (the processor model) runs up to the clock on every call and,
//   while a read waits, at least every millisecond. After a silence of the
//   host longer than kCatchUpLimit (the board made long before it is opened,
//   a host that stopped polling) it runs only the last kCatchUpLimit of it, as
//   if the chip had been paused: catching up minutes would stall the call,
//   and only a firmware that keeps time could tell. Bytes on their way to the
//   chip are never skipped over.
// - Instant: the clock jumps. Every host call first lets the board finish what
//   is under way and what the host will be waiting for (bytes on the wire both
//   ways, the loader's erase or programming and its reply, the bridge's
//   latency timer), as if the host had waited long enough; a read that still
//   lacks bytes moves the clock from event to event up to its time-out and
//   never sleeps. A firmware that runs by itself is not waited for, since it
//   may never send or never stop: it runs, as fast as the model goes, while
//   the clock moves for another reason (a read's time-out, AdvanceBy), and a
//   poll of the host's empty receive queue (GetQueueStatus) stands for the
//   host's poll period, kPollPeriod: a terminal polling the queue sees the
//   firmware's greeting without waiting, and a loop of polls runs the
//   firmware in steps. A read with no time-out does not wait for it at all.
//   The chattering firmware is not even run by polls: it only sends while
//   the clock moves for another reason.
// In both modes every byte takes its frame time at the sender's speed, the
// bridge holds received bytes until 62 are waiting or its latency timer
// ticks, and the loader is busy for the LoaderTiming figures.
//
// Not thread-safe: one thread at a time.
#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/file_hold.h"
#include "sim/board/board_log.h"
#include "sim/board/flash.h"
#include "sim/board/ft232r.h"
#include "sim/board/rom_loader.h"
#include "sim/board/sim_time.h"
#include "sim/board/uart_wire.h"
#include "sim/board/user_program.h"
#include "sim/board/wire_line.h"

namespace korvel::sim {

class Aduc842Cpu;

enum class TimingMode { Instant, RealTime };
enum class ChipState { Reset, Loader, Program };

// Results of the host's calls; the device layer maps them to D2XX statuses.
// Busy: another program holds the flash file (see Board::Open).
enum class HostStatus { Ok, NotOpen, AlreadyOpen, NotFound, IoError, InvalidParameter, InvalidBaudRate, Busy };

struct BoardOptions {
    TimingMode timing = TimingMode::Instant;
    // Where the flash is kept between runs: read when the board is made and
    // again when the device is opened; after a change, written when the chip
    // is next reset, when the device is closed, when the board goes away, and
    // during a long programming at least once a second. From open to close
    // the file is held (FILE.lock beside it): one program at a time uses it,
    // as a board is plugged into one computer. Empty: the flash lives in
    // memory only.
    std::filesystem::path flashFile;
    LoaderIdentity identity;
    LoaderTiming loaderTiming;
    std::chrono::milliseconds latencyTimer{16};
    // The firmware run after a reset without RTS. Empty: the processor model
    // (CpuProgram) runs the program flash, or the silent ErasedProgram stands
    // in while the program flash is erased; the choice is made at each reset
    // into the user program, from the flash at that moment.
    std::function<std::unique_ptr<UserProgram>()> userProgram;
};

// The chip's outputs as the panel shows them.
struct ChipView {
    double coreClockHz = 0.0;
    std::array<uint8_t, 4> pins{};  // P0..P3 levels
    std::array<double, 2> dacVolts{};
    std::array<double, 2> pwmDuty{};                           // 0..1, negative when off
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;  // time interval counter
};

struct BoardFaults {
    bool silentLoader = false;
    std::optional<size_t> identificationLength;  // a short identification
    std::vector<ReplyFault> replies;             // another reply (or none) to packet k
    bool loaderWithoutFastMode = false;          // a loader that lacks B and Q
    // The device disappears when the loader has taken this many packets
    // (0: at once); from then on every call fails with IoError.
    std::optional<uint32_t> unplugAfterPackets;
    // The user program is ChatterProgram instead of the board's own.
    bool chatteringFirmware = false;
};

class Board {
    struct Made {
        explicit Made() = default;
    };

public:
    // How much time a poll of the host's empty queue stands for in instant
    // mode while a firmware runs: the period at which the terminal polls.
    static constexpr SimTime kPollPeriod = std::chrono::milliseconds(20);
    // Real time: the most of a silence of the host that the firmware is run
    // through in one call (at the model's speed, a few milliseconds of work).
    static constexpr SimTime kCatchUpLimit = std::chrono::milliseconds(250);
    // The board was powered this long before it was made: what the firmware
    // says at power-on is over and gone when the host first looks.
    static constexpr SimTime kPoweredBefore = std::chrono::seconds(1);

    // The board, or why its flash file cannot be used.
    static Result<std::shared_ptr<Board>> Create(const BoardOptions& options = {});
    // Use Create.
    Board(Made, const BoardOptions& options);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // ---- The host's side of the bridge (what the D2XX calls reach).
    // Opening starts at 9600 bit/s 8N1, no time-outs (reads wait for ever),
    // empty queues; the DTR and RTS lines keep their state.
    // Busy, with FlashHolder() naming the other program when known, while
    // another program holds the flash file. A flash that another program
    // changed since it was read is read again, and the chip starts afresh
    // from it, as a board moved over from that computer.
    HostStatus Open();
    void Close();
    const std::string& FlashHolder() const { return flashHolder_; }
    // Waits until `count` bytes have come or the read time-out has passed
    // since the call; Ok with fewer bytes on a time-out. With no time-out set
    // an instant-mode read that nothing will ever satisfy returns what it has,
    // and does not wait on a firmware that runs by itself.
    HostStatus Read(uint8_t* buffer, uint32_t count, uint32_t* received);
    // Returns once the bytes have gone into the bridge's 128-byte transmit
    // buffer; with a write time-out, Ok with fewer bytes written when that
    // takes longer.
    HostStatus Write(const uint8_t* buffer, uint32_t count, uint32_t* written);
    HostStatus SetBaudRate(uint32_t baudRate);
    // D2XX's encoding: word length 7 or 8; stop bits 0 (one) or 2 (two);
    // parity 0 none, 1 odd, 2 even, 3 mark, 4 space.
    HostStatus SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity);
    // Recorded only: the board has no handshake wiring.
    HostStatus SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff);
    // Milliseconds; 0 means no time-out.
    HostStatus SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout);
    HostStatus SetDtr(bool asserted);
    HostStatus SetRts(bool asserted);
    // In instant mode, with the queue empty and a firmware running, first
    // lets kPollPeriod pass.
    HostStatus GetQueueStatus(uint32_t* rxBytes);
    HostStatus Purge(bool receive, bool transmit);
    bool IsOpen() const { return open_; }
    bool IsUnplugged() const { return unplugged_; }

    // ---- For tests and tools.
    TimingMode Timing() const { return options_.timing; }
    SimTime Now() const { return now_; }
    // Instant mode: finishes what is under way; real time: catches up.
    void Settle();
    // Lets time pass: instant mode moves the clock, real time sleeps.
    void AdvanceBy(SimTime duration);
    ChipState Chip() const { return chip_; }
    // What the host set, as the bridge holds it.
    UartFormat HostFormat() const { return hostFormat_; }
    uint16_t FlowControl() const { return flowControl_; }
    uint32_t ReadTimeout() const { return readTimeout_; }
    uint32_t WriteTimeout() const { return writeTimeout_; }
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }

    const Flash& GetFlash() const { return flash_; }
    void SetFlash(const Flash& flash);
    // The last failure to write the flash file (a Russian log line); empty
    // when all went well.
    const std::string& FlashFileError() const { return flashFileError_; }
    // The same, once: it is empty afterwards until a save fails again.
    std::string TakeFlashFileError() { return std::exchange(flashFileError_, {}); }

    // Replaces the faults; packets are counted from here. Switching the
    // chattering firmware on or off restarts a running user program.
    void SetFaults(const BoardFaults& faults);
    // The bridge's latency timer, 1 to 255 ms; false and unchanged otherwise.
    bool SetLatencyTimer(std::chrono::milliseconds latency);
    void Unplug();
    // The cable goes back in: the board is listed and opens again, and the
    // chip starts afresh (the bridge powers it). A handle the host opened
    // before is gone for good: its calls fail until it is closed.
    void PlugIn();

    // ---- The chip's pins and analog inputs (the panel, the CLI). They hold
    // across resets and reach the processor model whenever it runs.
    void SetAdcInput(int channel, double volts);
    double AdcInput(int channel) const { return adcInputs_[channel & 7]; }
    // Pins of port 0-3 held low from outside (a switch to ground).
    void SetPinsPulledLow(int port, uint8_t mask);
    uint8_t PinsPulledLow(int port) const { return pulledLow_[port & 3]; }
    // The byte a SPI transfer shifts in (0xFF: nothing drives MISO).
    void SetSpiInput(uint8_t byte);
    uint8_t SpiInput() const { return spiInput_; }
    // The supply below the power supply monitor's trip point.
    void SetSupplyLow(bool low);
    bool SupplyLow() const { return supplyLow_; }
    // None unless the processor model runs the user program.
    std::optional<ChipView> View();
    // The processor model, just reset into the program the flash holds, for a
    // debugger that drives it itself (the board's clock does not follow it);
    // null when the program flash is erased or another firmware stands in.
    Aduc842Cpu* RestartProcessor();
    // The processor model held still for a debugger (the board's clock and
    // wires go on; see CpuProgram::SetHeld), through resets, until released.
    void HoldProcessor(bool held);
    // Runs `action` on the held processor, its UART output going on the wire
    // to the host; false, without running it, unless the processor model runs
    // the user program and is held.
    bool StepHeldProcessor(const std::function<void(Aduc842Cpu&)>& action);
    bool ProcessorHeld() const { return processorHeld_; }
    // Runs `action` on the processor model as the program has left it, the
    // board brought up to its clock first (a diagnosis after a run); false,
    // without running it, unless the model runs the user program.
    bool InspectProcessor(const std::function<void(Aduc842Cpu&)>& action);
    // What the firmware used that the model does not have, once each, in
    // Russian: "Виртуальный стенд: <what> не моделируется".
    const std::vector<std::string>& NotModelled() const { return notModelled_; }
    // Told of each write the firmware makes to a port latch: port, pin
    // levels, board time.
    void SetPortWatcher(std::function<void(int port, uint8_t pins, SimTime at)> watcher) {
        portWatcher_ = std::move(watcher);
    }
    // Told of every NotModelled() line: those given already at once (the
    // firmware may have run before anyone watched), then each new one as it comes.
    void SetNoteWatcher(std::function<void(const std::string&)> watcher);

    const std::deque<BoardEvent>& Events() const { return events_; }
    std::vector<BoardEvent> EventsOf(BoardEventKind kind) const;
    // The bytes the host sent that reached the chip, as sent.
    std::vector<uint8_t> BytesFromHost() const;
    void ClearEvents() { events_.clear(); }
    // Bytes lost because the host's receive queue was full.
    uint64_t LostBytes() const { return bridge_.Lost(); }
    // Frames on their way, both ways.
    size_t FramesOnTheWire() const { return hostLine_.Size() + boardLine_.Size(); }

private:
    class ChipTx;
    enum class Due { HostLine, BoardLine, Program, Delivery };
    struct Next {
        SimTime at;
        Due due;
    };

    HostStatus Usable() const;
    // The processor model runs the user program (not the loader, a stand-in
    // or the chattering fault).
    bool ModelRunsProgram() const;
    void Sync();
    SimTime WallNow() const;
    void WaitUntil(SimTime at);
    void AdvanceTo(SimTime to);
    void CatchUp(SimTime to);
    // The next thing to happen; without the wakes of a program that runs in
    // the background when `withBackground` is false.
    std::optional<Next> NextEvent(bool withBackground = true) const;
    std::optional<SimTime> SettleHorizon() const;
    std::optional<SimTime> NextHostQueueGrowth() const;
    void Dispatch(const Next& next);
    void HostFrameArrived(const Frame& frame);
    void BoardFrameArrived(const Frame& frame);
    void PacketTaken(const LoaderPacket& packet, SimTime at);

    void HoldReset();
    void ReleaseReset();
    void PowerOn();
    void StartProgram(SimTime at);
    void ChooseProgram();
    UserProgram& Program();
    const UserProgram& Program() const;
    ChipTx ProgramTx();
    ChipTx LoaderTx();

    void AttachChip(class CpuProgram& program);
    void Log(BoardEventKind kind, uint32_t value = 0, SimTime at = SimTime::min());
    void Record(BoardEvent event);
    void FlashChanged();
    void SaveFlash();
    HostStatus HoldFlashFile();

    BoardOptions options_;
    std::chrono::steady_clock::time_point epoch_;
    SimTime now_{};

    Flash flash_;
    bool flashDirty_ = false;
    std::chrono::steady_clock::time_point flashSavedAt_;
    std::string flashFileError_;
    Flash flashInFile_;  // as last read from the file or written to it
    platform::FileHold flashHold_;
    std::string flashHolder_;
    RomLoader loader_;
    std::unique_ptr<UserProgram> custom_;    // BoardOptions::userProgram's
    std::unique_ptr<UserProgram> standIn_;   // for an erased program flash
    std::unique_ptr<UserProgram> firmware_;  // the processor model, once needed
    UserProgram* program_ = nullptr;         // the one chosen at the last reset
    std::unique_ptr<UserProgram> chatter_;
    ChipState chip_ = ChipState::Program;
    bool dtr_ = false;
    bool rts_ = false;

    WireLine hostLine_;   // bridge to chip
    WireLine boardLine_;  // chip to bridge
    Ft232rReceiver bridge_;
    bool open_ = false;
    bool unplugged_ = false;
    UartFormat hostFormat_;
    uint32_t readTimeout_ = 0;
    uint32_t writeTimeout_ = 0;
    uint16_t flowControl_ = 0;

    std::array<double, 8> adcInputs_{};
    std::array<uint8_t, 4> pulledLow_{};
    bool supplyLow_ = false;
    uint8_t spiInput_ = 0xFF;
    std::vector<std::string> notModelled_;
    std::function<void(int, uint8_t, SimTime)> portWatcher_;
    std::function<void(const std::string&)> noteWatcher_;
    bool processorHeld_ = false;

    BoardFaults faults_;
    uint32_t packets_ = 0;
    std::deque<BoardEvent> events_;
};

}  // namespace korvel::sim
