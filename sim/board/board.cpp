// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <thread>

#include "platform/path.h"
#include "sim/board/board_internal.h"
#include "sim/board/chatter_program.h"
#include "sim/board/cpu_program.h"
#include "sim/board/erased_program.h"
#include "sim/board/flash_file.h"

namespace korvel::sim {
namespace {

constexpr size_t kEventLimit = size_t{1} << 20;

}  // namespace

Result<std::shared_ptr<Board>> Board::Create(const BoardOptions& options) {
    auto board = std::make_shared<Board>(Made{}, options);
    if (!options.flashFile.empty()) {
        if (const FileStatus loaded = LoadFlashFile(options.flashFile, board->flash_); !loaded)
            return Result<std::shared_ptr<Board>>::Fail(loaded.error());
        board->flashInFile_ = board->flash_;
    }
    board->Log(BoardEventKind::PowerOn);
    board->PowerOn();
    return Result<std::shared_ptr<Board>>::Ok(std::move(board));
}

Board::Board(Made, const BoardOptions& options)
    : options_(options),
      epoch_(std::chrono::steady_clock::now()),
      flashSavedAt_(epoch_),
      loader_(options.identity, options.loaderTiming),
      custom_(options.userProgram ? options.userProgram() : nullptr),
      standIn_(std::make_unique<ErasedProgram>()),
      program_(custom_ ? custom_.get() : standIn_.get()),
      chatter_(std::make_unique<ChatterProgram>()) {
    bridge_.SetLatency(options.latencyTimer);
}

Board::~Board() { SaveFlash(); }

// ---- The clock.

SimTime Board::WallNow() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - epoch_);
}

void Board::Sync() {
    if (options_.timing == TimingMode::RealTime) {
        CatchUp(std::max(now_, WallNow()));
        return;
    }
    // Event by event, since each can bring the horizon nearer (a full packet
    // goes before the timer tick that was expected).
    AdvanceTo(now_);
    for (auto horizon = SettleHorizon(); horizon && *horizon > now_; horizon = SettleHorizon()) {
        const auto next = NextEvent();
        AdvanceTo(next ? std::min(next->at, *horizon) : *horizon);
    }
}

void Board::Settle() { Sync(); }

void Board::AdvanceBy(SimTime duration) {
    if (options_.timing == TimingMode::RealTime) {
        std::this_thread::sleep_for(duration);
        Sync();
        return;
    }
    AdvanceTo(now_ + duration);
}

void Board::WaitUntil(SimTime at) {
    if (options_.timing == TimingMode::RealTime) {
        std::this_thread::sleep_until(epoch_ + at);
        CatchUp(std::max(now_, WallNow()));
        return;
    }
    AdvanceTo(at);
}

void Board::AdvanceTo(SimTime to) {
    while (auto next = NextEvent()) {
        if (next->at > to) break;
        now_ = std::max(now_, next->at);
        Dispatch(*next);
    }
    now_ = std::max(now_, to);
}

// Real time. A firmware that had nothing to receive for a long while is
// skipped over all but the end of it (see board.h).
void Board::CatchUp(SimTime to) {
    if (chip_ == ChipState::Program && hostLine_.Empty() && to - now_ > kCatchUpLimit)
        Program().SkipTo(to - kCatchUpLimit);
    AdvanceTo(to);
}

std::optional<Board::Next> Board::NextEvent(bool withBackground) const {
    std::optional<Next> next;
    auto consider = [&](std::optional<SimTime> at, Due due) {
        if (at && (!next || *at < next->at)) next = Next{*at, due};
    };
    consider(hostLine_.NextArrival(), Due::HostLine);
    consider(boardLine_.NextArrival(), Due::BoardLine);
    if (chip_ == ChipState::Program && (withBackground || !Program().Background()))
        consider(Program().NextWake(boardLine_.FreeAt()), Due::Program);
    if (open_) consider(bridge_.NextDelivery(), Due::Delivery);
    return next;
}

// The time by which everything the host may be waiting for has reached its
// receive queue: its own bytes at the chip, the chip's awaited bytes at the
// bridge, and the bridge's next packet if it holds any of them.
std::optional<SimTime> Board::SettleHorizon() const {
    std::optional<SimTime> horizon;
    auto extend = [&](std::optional<SimTime> at) {
        if (at && (!horizon || *at > *horizon)) horizon = at;
    };
    if (!hostLine_.Empty()) extend(hostLine_[hostLine_.Size() - 1].end);
    extend(boardLine_.LastAwaitedArrival());
    if (open_ && bridge_.HoldsAwaited()) extend(bridge_.NextDelivery());
    return horizon;
}

// When the host's queue may next grow: the bridge's next packet, or the
// arrival that fills one, or else whatever happens next.
std::optional<SimTime> Board::NextHostQueueGrowth() const {
    std::optional<SimTime> at = bridge_.NextDelivery();
    if (!at) {
        const auto next = NextEvent();
        return next ? std::optional(next->at) : std::nullopt;
    }
    // A full packet goes at once, when the frame that completes it arrives.
    const size_t missing = Ft232rReceiver::kPacketPayload - std::min(Ft232rReceiver::kPacketPayload, bridge_.Held());
    if (missing > 0 && boardLine_.Size() >= missing) at = std::min(*at, boardLine_[missing - 1].end);
    return at;
}

// ---- Events.

void Board::Dispatch(const Next& next) {
    switch (next.due) {
        case Due::HostLine: HostFrameArrived(hostLine_.PopArrival()); break;
        case Due::BoardLine: BoardFrameArrived(boardLine_.PopArrival()); break;
        case Due::Program: {
            ChipTx tx = ProgramTx();
            Program().Advance(next.at, tx);
            break;
        }
        case Due::Delivery: bridge_.Deliver(next.at); break;
    }
}

void Board::HostFrameArrived(const Frame& frame) {
    Log(BoardEventKind::HostByte, frame.byte, frame.end);
    if (chip_ == ChipState::Loader) {
        ChipTx tx = LoaderTx();
        for (const WireByte& byte : ReceiveFrame(frame.byte, frame.format, loader_.Format()))
            if (auto packet = loader_.Receive(byte, frame.end, flash_, tx)) PacketTaken(*packet, frame.end);
    } else if (chip_ == ChipState::Program) {
        ChipTx tx = ProgramTx();
        // A program that runs by itself may have set its UART since it last ran.
        Program().Advance(frame.end, tx);
        for (const WireByte& byte : ReceiveFrame(frame.byte, frame.format, Program().Format(frame.format)))
            Program().Receive(byte, frame.end, tx);
    }
}

void Board::BoardFrameArrived(const Frame& frame) {
    if (!open_ || unplugged_) return;
    for (const WireByte& byte : ReceiveFrame(frame.byte, frame.format, hostFormat_))
        bridge_.Arrive(byte.value, frame.awaited, frame.end);
}

void Board::PacketTaken(const LoaderPacket& packet, SimTime at) {
    BoardEvent event;
    event.kind = BoardEventKind::LoaderPacket;
    event.at = at;
    event.value = packet.command;
    event.address = packet.address;
    event.length = packet.dataLength;
    event.reply = packet.reply;
    event.carriedOut = packet.carriedOut;
    Record(event);
    if (packet.carriedOut) FlashChanged();
    ++packets_;
    if (faults_.unplugAfterPackets && packets_ >= *faults_.unplugAfterPackets && !unplugged_) Unplug();
}

// ---- The chip.

Board::ChipTx Board::ProgramTx() { return ChipTx(boardLine_, Program().Format(hostFormat_), !Program().Background()); }

Board::ChipTx Board::LoaderTx() { return ChipTx(boardLine_, loader_.Format(), true); }

UserProgram& Board::Program() { return faults_.chatteringFirmware ? *chatter_ : *program_; }

const UserProgram& Board::Program() const { return faults_.chatteringFirmware ? *chatter_ : *program_; }

void Board::HoldReset() {
    chip_ = ChipState::Reset;
    boardLine_.DropFrom(now_);
    SaveFlash();
    Log(BoardEventKind::ResetHeld);
}

void Board::ReleaseReset() {
    if (rts_) {
        chip_ = ChipState::Loader;
        Log(BoardEventKind::LoaderStarted);
        ChipTx tx = LoaderTx();
        loader_.Start(now_, tx);
    } else {
        Log(BoardEventKind::ProgramStarted);
        StartProgram(now_);
    }
}

// The board was powered long before anyone opened it: the firmware has been
// running since, and what it said at power-on is gone.
void Board::PowerOn() {
    StartProgram(-kPoweredBefore);
    AdvanceTo(SimTime{});
    boardLine_.Clear();
}

void Board::StartProgram(SimTime at) {
    chip_ = ChipState::Program;
    ChooseProgram();
    ChipTx tx = ProgramTx();
    Program().Reset(flash_, at, tx);
}

// An erased chip runs the stand-in, as silent as the processor model would be
// spinning through the erased flash, and without its cost.
void Board::ChooseProgram() {
    if (custom_) return;
    if (flash_.ProgrammedBytes() == 0) {
        program_ = standIn_.get();
        return;
    }
    if (!firmware_) {
        auto cpu = std::make_unique<CpuProgram>();
        AttachChip(*cpu);
        firmware_ = std::move(cpu);
    }
    program_ = firmware_.get();
}

// ---- Faults, flash, log.

void Board::SetFaults(const BoardFaults& faults) {
    Sync();
    const bool restart = faults.chatteringFirmware != faults_.chatteringFirmware && chip_ == ChipState::Program;
    faults_ = faults;
    packets_ = 0;
    loader_.SetFaults(
        LoaderFaults{faults.silentLoader, faults.identificationLength, faults.replies, faults.loaderWithoutFastMode});
    if (restart) {
        boardLine_.DropFrom(now_);
        StartProgram(now_);
    }
    if (faults_.unplugAfterPackets == 0u && !unplugged_) Unplug();
}

bool Board::SetLatencyTimer(std::chrono::milliseconds latency) {
    if (latency < std::chrono::milliseconds(1) || latency > std::chrono::milliseconds(255)) return false;
    Sync();
    bridge_.SetLatency(latency);
    return true;
}

void Board::Unplug() {
    unplugged_ = true;
    Log(BoardEventKind::Unplugged);
}

void Board::PlugIn() {
    if (!unplugged_) return;
    unplugged_ = false;
    open_ = false;
    flashHold_.Release();  // the old handle is no connection
    Log(BoardEventKind::PowerOn);
    StartProgram(now_);
}

void Board::SetFlash(const Flash& flash) {
    flash_ = flash;
    flashDirty_ = true;
    SaveFlash();
}

// Writing the whole image after every packet would cost more than the packet
// itself on a slow disk.
void Board::FlashChanged() {
    flashDirty_ = true;
    if (std::chrono::steady_clock::now() - flashSavedAt_ >= std::chrono::seconds(1)) SaveFlash();
}

void Board::SaveFlash() {
    if (!flashDirty_ || options_.flashFile.empty()) return;
    flashDirty_ = false;
    flashSavedAt_ = std::chrono::steady_clock::now();
    const FileStatus saved = SaveFlashFile(options_.flashFile, flash_);
    flashFileError_ = saved.error();
    if (saved) flashInFile_ = flash_;
}

HostStatus Board::HoldFlashFile() {
    flashHolder_.clear();
    if (options_.flashFile.empty()) return HostStatus::Ok;
    std::filesystem::path lock = options_.flashFile;
    lock += ".lock";
    // A folder that takes no lock file was refused when the board was made
    // unless it changed since; the board then goes on unguarded.
    if (flashHold_.Take(platform::PathToUtf8(lock), &flashHolder_) == platform::FileHold::Outcome::Busy)
        return HostStatus::Busy;
    // What the firmware wrote meanwhile stays, unless another program changed the file.
    Flash stored = flashInFile_;
    if (!LoadFlashFile(options_.flashFile, stored) || stored == flashInFile_) return HostStatus::Ok;
    flash_ = flashInFile_ = stored;
    flashDirty_ = false;
    if (chip_ == ChipState::Program) {
        Sync();
        boardLine_.DropFrom(now_);
        Log(BoardEventKind::PowerOn);
        StartProgram(now_);
    }
    return HostStatus::Ok;
}

void Board::Log(BoardEventKind kind, uint32_t value, SimTime at) {
    BoardEvent event;
    event.kind = kind;
    event.at = at == SimTime::min() ? now_ : at;
    event.value = value;
    Record(event);
}

void Board::Record(BoardEvent event) {
    event.wall = std::chrono::steady_clock::now();
    if (events_.size() == kEventLimit) events_.pop_front();
    events_.push_back(event);
}

std::vector<BoardEvent> Board::EventsOf(BoardEventKind kind) const {
    std::vector<BoardEvent> out;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
                 [&](const BoardEvent& e) { return e.kind == kind; });
    return out;
}

std::vector<uint8_t> Board::BytesFromHost() const {
    std::vector<uint8_t> out;
    for (const BoardEvent& e : events_)
        if (e.kind == BoardEventKind::HostByte) out.push_back(static_cast<uint8_t>(e.value));
    return out;
}

}  // namespace korvel::sim
