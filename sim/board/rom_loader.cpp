// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/board/rom_loader.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace korvel::sim {
namespace {

void PutField(std::array<uint8_t, kIdentificationSize>& out, size_t at, size_t size, const std::string& text) {
    for (size_t i = 0; i < size; ++i) out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

}  // namespace

double Timer3BitRate(uint8_t t3con, uint8_t t3fd) {
    if (!(t3con & 0x80)) return 0;
    const int div = t3con & 0x07;
    return 2.0 * kLoaderCoreClock / (std::ldexp(1.0, div - 1) * (t3fd + 64));
}

std::array<uint8_t, kIdentificationSize> IdentificationBytes(const LoaderIdentity& identity) {
    std::array<uint8_t, kIdentificationSize> out{};
    PutField(out, 0, 10, identity.product);
    PutField(out, 10, 4, identity.version);
    out[14] = '\r';
    out[15] = '\n';
    PutField(out, 16, 8, identity.extra);
    const uint8_t sum = std::accumulate(out.begin(), out.end() - 1, uint8_t{0},
                                        [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
    out[24] = static_cast<uint8_t>(0 - sum);
    return out;
}

RomLoader::RomLoader(LoaderIdentity identity, LoaderTiming timing) : identity_(std::move(identity)), timing_(timing) {}

void RomLoader::SetFaults(LoaderFaults faults) {
    faults_ = std::move(faults);
    packets_ = 0;
}

void RomLoader::Start(SimTime at, UartTx& tx) {
    stage_ = Stage::Hunt;
    body_.clear();
    busyUntil_ = at;
    held_.reset();
    format_ = UartFormat{};
    nextFormat_.reset();
    if (faults_.silent) return;
    const auto id = IdentificationBytes(identity_);
    const size_t length = std::min(faults_.identificationLength.value_or(id.size()), id.size());
    for (size_t i = 0; i < length; ++i) tx.Send(id[i], at, format_);
}

std::optional<LoaderPacket> RomLoader::Receive(const WireByte& byte, SimTime at, Flash& flash, UartTx& tx) {
    if (faults_.silent) return std::nullopt;
    if (at < busyUntil_) {
        if (!held_) held_ = byte.value;
        return std::nullopt;
    }
    // The byte held in SBUF cannot finish a packet: the parser starts afresh
    // after every packet, and a packet is longer than one byte.
    if (held_) {
        const uint8_t held = *held_;
        held_.reset();
        Take(held, busyUntil_, flash, tx);
    }
    return Take(byte.value, at, flash, tx);
}

std::optional<LoaderPacket> RomLoader::Take(uint8_t byte, SimTime at, Flash& flash, UartTx& tx) {
    switch (stage_) {
        case Stage::Hunt:
            if (byte == 0x07) stage_ = Stage::SecondStart;
            return std::nullopt;
        case Stage::SecondStart:
            body_.clear();
            if (byte == 'Q' && !faults_.withoutFastMode)
                stage_ = Stage::Page;
            else
                stage_ = byte == 0x0E ? Stage::Count : byte == 0x07 ? Stage::SecondStart : Stage::Hunt;
            return std::nullopt;
        case Stage::Count:
            count_ = byte;
            body_.clear();
            stage_ = count_ == 0 ? Stage::Checksum : Stage::Body;
            return std::nullopt;
        case Stage::Body:
            body_.push_back(byte);
            if (body_.size() == count_) stage_ = Stage::Checksum;
            return std::nullopt;
        case Stage::Page:
            body_.push_back(byte);
            if (body_.size() < 1 + kLoaderPageSize + 1) return std::nullopt;
            break;
        case Stage::Checksum: break;
    }
    const bool page = stage_ == Stage::Page;
    stage_ = Stage::Hunt;
    SimTime busy{};
    LoaderPacket packet = page ? WritePage(flash, &busy) : Execute(byte, flash, &busy);
    busyUntil_ = at + busy;
    // The reply to B still goes at the old rate; the new one holds from then on.
    if (packet.reply) tx.Send(*packet.reply, busyUntil_, format_);
    if (nextFormat_) format_ = *std::exchange(nextFormat_, std::nullopt);
    return packet;
}

const ReplyFault* RomLoader::CountPacket() {
    ++packets_;
    const auto fault = std::find_if(faults_.replies.begin(), faults_.replies.end(),
                                    [&](const ReplyFault& f) { return f.packet == packets_; });
    return fault == faults_.replies.end() ? nullptr : &*fault;
}

// Q: the page number, 256 bytes and a checksum, which sum to 0 mod 256.
LoaderPacket RomLoader::WritePage(Flash& flash, SimTime* busy) {
    LoaderPacket packet;
    packet.command = 'Q';
    packet.address = uint32_t{body_[0]} * kLoaderPageSize;
    packet.dataLength = kLoaderPageSize;
    packet.checksumOk = std::accumulate(body_.begin(), body_.end(), uint8_t{0},
                                        [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); }) == 0;
    if (const ReplyFault* fault = CountPacket()) {
        packet.reply = fault->reply;
        return packet;
    }
    packet.reply = kLoaderNak;
    if (!packet.checksumOk || !flash.ProgramBytes(packet.address, std::span(body_).subspan(1, kLoaderPageSize)))
        return packet;
    *busy = timing_.programByte * kLoaderPageSize;
    packet.carriedOut = true;
    packet.reply = kLoaderAck;
    return packet;
}

LoaderPacket RomLoader::Execute(uint8_t checksum, Flash& flash, SimTime* busy) {
    LoaderPacket packet;
    uint8_t sum = static_cast<uint8_t>(count_ + checksum);
    for (uint8_t b : body_) sum = static_cast<uint8_t>(sum + b);
    packet.checksumOk = sum == 0;
    packet.command = body_.empty() ? 0 : body_[0];
    if (packet.command == 'W' && body_.size() >= 4) {
        packet.address = (uint32_t{body_[1]} << 16) | (uint32_t{body_[2]} << 8) | body_[3];
        packet.dataLength = static_cast<uint32_t>(body_.size() - 4);
    }
    if (packet.command == 'E' && body_.size() == 4 + kDataPageSize) {
        const uint32_t page = (uint32_t{body_[1]} << 16) | (uint32_t{body_[2]} << 8) | body_[3];
        packet.address = page * kDataPageSize;
        packet.dataLength = kDataPageSize;
    }

    if (const ReplyFault* fault = CountPacket()) {
        packet.reply = fault->reply;
        return packet;
    }

    packet.reply = kLoaderNak;
    if (!packet.checksumOk) return packet;
    const bool bare = body_.size() == 1;
    if (packet.command == 'C' && bare) {
        flash.EraseProgram();
        *busy = timing_.eraseProgram;
    } else if (packet.command == 'A' && bare) {
        flash.EraseProgram();
        flash.EraseData();
        *busy = timing_.eraseProgram + timing_.eraseData;
    } else if (packet.command == 'W' && body_.size() >= 4 && packet.address < Flash::kProgramSize &&
               flash.ProgramBytes(packet.address, std::span(body_).subspan(4))) {
        *busy = timing_.programByte * packet.dataLength;
    } else if (packet.command == 'E' && packet.dataLength == kDataPageSize && packet.address < Flash::kDataSize &&
               flash.ProgramDataBytes(packet.address, std::span(body_).subspan(4))) {
        *busy = timing_.programByte * kDataPageSize;
    } else if (packet.command == 'B' && body_.size() == 3 && !faults_.withoutFastMode &&
               Timer3BitRate(body_[1], body_[2]) > 0) {
        nextFormat_ = format_;
        nextFormat_->baud = Timer3BitRate(body_[1], body_[2]);
    } else {
        return packet;
    }
    packet.carriedOut = true;
    packet.reply = kLoaderAck;
    return packet;
}

}  // namespace korvel::sim
