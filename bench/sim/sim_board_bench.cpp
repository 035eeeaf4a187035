// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the simulated board runs in instant mode: a whole chip programmed
// through its loader, with and without the flash file, and the chattering
// firmware read for one virtual second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "sim/board/board.h"

namespace {

using korvel::sim::Board;
using korvel::sim::BoardFaults;
using korvel::sim::BoardOptions;
using korvel::sim::Flash;

std::vector<uint8_t> Packet(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet;
    packet.reserve(body.size() + 4);
    packet.push_back(0x07);
    packet.push_back(0x0E);
    packet.push_back(static_cast<uint8_t>(body.size()));
    uint8_t sum = static_cast<uint8_t>(body.size());
    for (uint8_t b : body) {
        packet.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    packet.push_back(static_cast<uint8_t>(0 - sum));
    return packet;
}

std::shared_ptr<Board> OpenedBoard(const BoardOptions& options) {
    auto board = Board::Create(options).value();
    board->Open();
    board->SetTimeouts(500, 500);
    return board;
}

void ProgramWholeChip(benchmark::State& state, const BoardOptions& options) {
    for (auto _ : state) {
        auto board = OpenedBoard(options);
        board->SetRts(true);
        board->SetDtr(true);
        board->SetDtr(false);
        board->SetRts(false);
        uint8_t reply[25];
        uint32_t n = 0;
        board->Read(reply, 25, &n);
        const auto erase = Packet({'C'});
        board->Write(erase.data(), static_cast<uint32_t>(erase.size()), &n);
        board->Read(reply, 1, &n);
        for (uint32_t address = 0; address < Flash::kProgramSize; address += 64) {
            std::vector<uint8_t> body{'W', 0, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
            body.resize(body.size() + 64, static_cast<uint8_t>(address >> 6));
            const auto write = Packet(body);
            board->Write(write.data(), static_cast<uint32_t>(write.size()), &n);
            board->Read(reply, 1, &n);
            if (n != 1 || reply[0] != 0x06) state.SkipWithError("write refused");
        }
    }
    state.SetBytesProcessed(state.iterations() * Flash::kProgramSize);
}

void BM_ProgramWholeChip(benchmark::State& state) { ProgramWholeChip(state, {}); }
BENCHMARK(BM_ProgramWholeChip)->Unit(benchmark::kMillisecond);

void BM_ProgramWholeChipKeptInFile(benchmark::State& state) {
    BoardOptions options;
    options.flashFile = std::filesystem::temp_directory_path() / "korvel_bench_flash.bin";
    ProgramWholeChip(state, options);
    std::filesystem::remove(options.flashFile);
}
BENCHMARK(BM_ProgramWholeChipKeptInFile)->Unit(benchmark::kMillisecond);

void BM_ChatterOneVirtualSecondAt115200(benchmark::State& state) {
    for (auto _ : state) {
        auto board = OpenedBoard({});
        board->SetBaudRate(115200);
        BoardFaults faults;
        faults.chatteringFirmware = true;
        board->SetFaults(faults);
        std::vector<uint8_t> buffer(11520);
        uint32_t n = 0;
        board->SetTimeouts(1000, 500);
        board->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ChatterOneVirtualSecondAt115200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
