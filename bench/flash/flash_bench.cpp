// SPDX-License-Identifier: GPL-3.0-or-later
// How long a full chip takes to program, in the loader's own mode (9600
// bit/s, one W packet a 16-byte record) and in fast mode (260-byte page
// packets) at 115200 bit/s through the window and at 230400 through
// korvel-cli's host, each against the least its line allows: every byte that
// crosses it at 10 bits, the waits the conversation prescribes, and the
// loader's own erase and programming time as the board models it. The board
// runs in real time and the sleeps are real, so the figure is what a user
// would wait. Targets, with the latency timer at the 1 ms the device layer
// sets when it opens the bridge: each fast mode within 10 % of its limit, and
// fast mode at 115200 at least 15 times quicker than the loader's own mode.
//
// flash_bench [--latency MS]... [--records N] [--mode specified|fast|fast=230400]...
//   --latency MS  the bridge's latency timer (default: 16, then 1)
//   --records N   16-byte records to program (default: all 3968 of 62 kB)
//   --mode M      which modes to run (default: all three)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/headless/headless_window.h"
#include "cli/console_host.h"
#include "device/line_setup.h"
#include "programmer/hex_file.h"
#include "programmer/loader_session.h"
#include "programmer/memory_pages.h"
#include "sim/backend/sim_backend.h"
#include "sim/board/board.h"
#include "text/format.h"

namespace {

using namespace korvel;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kRecordBytes = 16;
constexpr double kBitsPerByte = 10;  // 8N1
constexpr double kLoaderBaud = programmer::LOADER_BAUD_RATE;
constexpr int kTargetLatencyMs = 1;

// Fast is the window's "Быстрая прошивка"; FastHigh is `korvel-cli flash --fast=230400`.
enum class Mode { Specified, Fast, FastHigh };

double BaudOf(Mode mode) {
    switch (mode) {
        case Mode::Specified: break;
        case Mode::Fast: return programmer::kFastBaudRate;
        case Mode::FastHigh: return programmer::kFastBaudRateHigh;
    }
    return kLoaderBaud;
}

struct Options {
    std::vector<int> latencies;
    std::vector<Mode> modes;
    int records = int(sim::Flash::kProgramSize) / kRecordBytes;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--latency")
            options.latencies.push_back(value);
        else if (name == "--records")
            options.records = value;
        else if (name == "--mode")
            options.modes.push_back(std::string(argv[i + 1]) == "fast"          ? Mode::Fast
                                    : std::string(argv[i + 1]) == "fast=230400" ? Mode::FastHigh
                                                                                : Mode::Specified);
    }
    if (options.latencies.empty()) options.latencies = {16, 1};
    if (options.modes.empty()) options.modes = {Mode::Specified, Mode::Fast, Mode::FastHigh};
    return options;
}

// A pseudo-random image of `bytes`, made into Intel HEX of 16-byte records by
// srecord's converter (as a toolchain would hand it over).
std::string MakeHexFile(int bytes, std::vector<uint8_t>& image) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto bin = dir / text::Format("korvel-flash-bench-%d.bin", int(::getpid()));
    const auto hex = dir / text::Format("korvel-flash-bench-%d.hex", int(::getpid()));
    std::mt19937 random(842);
    image.resize(size_t(bytes));
    for (auto& byte : image) byte = uint8_t(random());
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), bytes);
    const std::string command = text::Format("srec_cat '%s' -binary -o '%s' -intel -output_block_size=%d", bin.c_str(),
                                             hex.c_str(), kRecordBytes);
    const int status = std::system(command.c_str());
    std::filesystem::remove(bin);
    if (status != 0) {
        std::fprintf(stderr, "srec_cat failed (srecord is installed by scripts/setup.sh)\n");
        std::exit(1);
    }
    return hex.string();
}

// The least time the run can take, in its parts.
struct Limit {
    double wire = 0;    // bytes both ways at 10 bits each
    double waits = 0;   // line steps and the wait after the erase
    double loader = 0;  // the loader's erase and programming time
    double Total() const { return wire + waits + loader; }
};

Limit LimitFor(const std::vector<programmer::HexRecord>& records, Mode mode) {
    const sim::LoaderTiming timing;
    // Sign-on, erase packet and its reply at the loader's own rate.
    double slowBytes = programmer::kSignOnLength + 5 + 1;
    double fastBytes = 0;
    double programmed = 0;
    if (mode == Mode::Specified) {
        for (const auto& item : records) {
            slowBytes += item.record.count + 8 + 1;  // W packet and its reply
            programmed += item.record.count;
        }
    } else {
        slowBytes += 7 + 1;  // the speed change and its reply
        const auto pages = programmer::Paginate(records, kLoaderPageSize, programmer::kProgramMemorySize);
        fastBytes = double(pages.size()) * (kPagePacketSize + 1);
        programmed = double(pages.size()) * kLoaderPageSize;
    }
    Limit limit;
    limit.wire = slowBytes * kBitsPerByte / kLoaderBaud + fastBytes * kBitsPerByte / BaudOf(mode);
    // Download mode's three steps, the final reset's one, the wait for the erase.
    limit.waits = (4 * programmer::kLineStepMs + programmer::kEraseReplyWaitMs) / 1000.0;
    limit.loader = Seconds(timing.eraseProgram).count() + programmed * Seconds(timing.programByte).count();
    return limit;
}

struct Run {
    double seconds = 0;
    bool succeeded = false;
    bool imageMatches = false;
};

// korvel-cli's run: its host over the board as the command line opens it;
// the time from reading the file to the reset, as in the window.
Run ProgramLikeCli(const std::string& hexPath, sim::Board& board, int latencyMs, uint32_t fastBaudRate) {
    Run run;
    FTDEV_STATUS status = FTDEV_OK;
    const std::unique_ptr<FT_Device> device(FT_Device::Create(sim::kSimulatorSerial, &status));
    if (!device) {
        std::fprintf(stderr, "the simulated board does not open: %s\n", FT_StatusName(status));
        std::exit(1);
    }
    SetUpConnectedLine(*device, programmer::LOADER_BAUD_RATE);
    board.SetLatencyTimer(std::chrono::milliseconds(latencyMs));
    cli::ConsoleLog log(stderr, true);
    cli::ConsoleHost host(*device, log, int32_t(programmer::LOADER_BAUD_RATE));
    const auto start = Clock::now();
    const programmer::HexFile file = programmer::ReadHexFile(hexPath);
    run.succeeded = file.ok() && programmer::Flash(*device, host, file.value(), {fastBaudRate}) ==
                                     programmer::FlashOutcome::Succeeded;
    run.seconds = Seconds(Clock::now() - start).count();
    if (!run.succeeded) std::fprintf(stderr, "last log line: %s\n", log.lastMessage().c_str());
    return run;
}

Run Program(const std::string& hexPath, const std::vector<uint8_t>& image, int latencyMs, Mode mode) {
    auto board = sim::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::RealTime}).value().board;
    Run run;
    if (mode == Mode::FastHigh) {
        run = ProgramLikeCli(hexPath, *board, latencyMs, programmer::kFastBaudRateHigh);
    } else {
        app::HeadlessWindow window;
        app::HeadlessUi& ui = window.Ui();
        ui.onSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        if (!window.ChooseDevice(0)) {
            std::fprintf(stderr, "the simulated board is not listed\n");
            std::exit(1);
        }
        // After the connect: opening puts the bridge into low-latency mode.
        board->SetLatencyTimer(std::chrono::milliseconds(latencyMs));
        if (mode == Mode::Fast) window.Choose(app::Cid::MenuItemOperationFastFlash);
        ui.fileAnswers.push_back(hexPath);
        const auto start = Clock::now();
        window.Choose(app::Cid::MenuItemOperationFlash);
        run.seconds = Seconds(Clock::now() - start).count();
        run.succeeded = ui.LogLines().size() >= 2 &&
                        ui.LogLines()[ui.LogLines().size() - 2].ends_with("Микроконтроллер успешно прошит.");
        if (!run.succeeded) std::fprintf(stderr, "last log line: %s\n", ui.LogLines().back().c_str());
    }
    const auto flash = board->GetFlash().Program();
    run.imageMatches = std::equal(image.begin(), image.end(), flash.begin());
    sim::DisableSimulator();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::vector<uint8_t> image;
    const std::string hexPath = MakeHexFile(options.records * kRecordBytes, image);
    const programmer::HexFile file = programmer::ReadHexFile(hexPath);
    if (!file.ok()) {
        std::fprintf(stderr, "%s\n", file.error().c_str());
        return 1;
    }
    std::printf("image: %zu records of %d bytes (%zu bytes)\n", file.value().size(), kRecordBytes, image.size());

    int failures = 0;
    // The time at the target latency of each mode, for the comparisons.
    double seconds[3] = {};
    for (Mode mode : options.modes) {
        const bool fast = mode != Mode::Specified;
        const Limit limit = LimitFor(file.value(), mode);
        std::printf(
            "%s mode at %.0f bit/s (%s), limit %.3f s = wire %.3f s + prescribed waits %.3f s + loader %.3f s\n",
            fast ? "fast" : "loader's own", BaudOf(mode), mode == Mode::FastHigh ? "korvel-cli" : "window",
            limit.Total(), limit.wire, limit.waits, limit.loader);
        for (int latency : options.latencies) {
            const Run run = Program(hexPath, image, latency, mode);
            const double over = run.seconds - limit.Total();
            std::printf("  latency timer %3d ms: %.3f s, %+.2f %% of the limit (%+.3f s)%s%s\n", latency, run.seconds,
                        100.0 * over / limit.Total(), over, run.succeeded ? "" : "  FAILED",
                        run.imageMatches ? "" : "  IMAGE DIFFERS");
            std::fflush(stdout);
            failures += !run.succeeded || !run.imageMatches;
            if (latency != kTargetLatencyMs) continue;
            seconds[int(mode)] = run.seconds;
            if (!fast) continue;
            const bool met = over / limit.Total() <= 0.10;
            std::printf("  at %d ms: %+.1f %% of its limit: target (<= 10 %%) %s\n", kTargetLatencyMs,
                        100.0 * over / limit.Total(), met ? "met" : "MISSED");
            failures += !met;
        }
    }
    const double specified = seconds[int(Mode::Specified)];
    for (Mode mode : {Mode::Fast, Mode::FastHigh}) {
        if (specified <= 0 || seconds[int(mode)] <= 0) continue;
        const double speedUp = specified / seconds[int(mode)];
        // The window's fast mode has a target of its own; 230400 only reports.
        const bool met = mode != Mode::Fast || speedUp >= 15;
        std::printf("at %d ms: fast mode at %.0f bit/s %.1f times quicker than the loader's own%s\n", kTargetLatencyMs,
                    BaudOf(mode), speedUp,
                    mode != Mode::Fast ? ""
                    : met              ? ": target (>= 15x) met"
                                       : ": target (>= 15x) MISSED");
        failures += !met;
    }
    std::filesystem::remove(hexPath);
    return failures == 0 ? 0 : 1;
}
