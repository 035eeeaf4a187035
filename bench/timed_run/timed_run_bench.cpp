// SPDX-License-Identifier: GPL-3.0-or-later
// How much faster than real time `korvel-cli run` takes the virtual board
// through its seconds: the board in instant mode, driven as the command drives
// it (sim::TimedRun), the host reading at 115200 bit/s. The loads:
// - the core benchmark's program at 16.777216 MHz: timer 0 interrupting every
//   256 clocks, the UART sending without pause from its interrupt;
// - the same with the ADC converting and the time interval counter ticking;
// - a real SDCC firmware (the streaming fixture) printing lines at 115200
//   bit/s at the reset clock of 2.097152 MHz.
// Usage: timed_run_bench [SECONDS] (of the board's time per load; default 20).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "bench/cpu/workload.h"
#include "programmer/hex_file.h"
#include "sim/board/timed_run.h"

namespace {

using korvel::sim::Board;
using korvel::sim::Flash;
using korvel::sim::SimTime;

struct Load {
    const char* name;
    Flash flash;
};

Flash FromImage(const korvel::bench::Image& image) {
    Flash flash;
    flash.ProgramBytes(0, std::span<const uint8_t>(image.flash.data(), Flash::kProgramSize));
    return flash;
}

Flash FromHex(const std::string& path) {
    Flash flash;
    const auto file = korvel::programmer::ReadHexFile(path);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error().c_str());
        std::exit(1);
    }
    for (const auto& r : file.value())
        flash.ProgramBytes(r.record.address, std::span<const uint8_t>(r.record.data, r.record.count));
    return flash;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const Load loads[] = {
        {"timers + UART, 16.78 MHz", FromImage(korvel::bench::workload(true))},
        {"timers + UART + ADC + TIC, 16.78 MHz", FromImage(korvel::bench::workload(true, true))},
        {"SDCC stream.hex, 115200 bit/s, 2.10 MHz", FromHex(KORVEL_CHIP_FIXTURES "/stream.hex")},
    };
    std::printf("%-40s %10s %10s %10s %12s\n", "load", "board s", "host s", "x real", "bytes");
    for (const Load& load : loads) {
        korvel::sim::BoardOptions options;
        options.timing = korvel::sim::TimingMode::Instant;
        auto board = Board::Create(options).value();
        board->SetFlash(load.flash);
        korvel::sim::TimedRun run(board, 115200, "");
        const auto started = std::chrono::steady_clock::now();
        if (run.Start() != korvel::sim::HostStatus::Ok) return 1;
        const auto end = std::chrono::duration_cast<SimTime>(std::chrono::duration<double>(seconds));
        std::string received;
        size_t bytes = 0;
        while (run.Elapsed() < end) {
            if (run.Step(end, received) != korvel::sim::HostStatus::Ok) return 1;
            bytes += received.size();
            received.clear();
        }
        run.Finish(received);
        bytes += received.size();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double board_s = std::chrono::duration<double>(run.Elapsed()).count();
        std::printf("%-40s %10.2f %10.2f %10.1f %12zu\n", load.name, board_s, wall, board_s / wall, bytes);
    }
    return 0;
}
