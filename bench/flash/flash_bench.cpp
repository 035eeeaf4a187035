// How long the window takes to program a full chip at the loader's 9600 bit/s,
// against the least the line allows: every byte that crosses it at 10 bits,
// the waits the conversation prescribes, and the loader's own erase and
// programming time as the board models it. The board runs in real time and
// the window's sleeps are real, so the figure is what a user would wait.
//
// flash_bench [--latency MS]... [--records N]
//   --latency MS  the bridge's latency timer (default: 16, then 1)
//   --records N   16-byte records to program (default: all 3968 of 62 kB)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "board/board.h"
#include "format.h"
#include "headless/headless_window.h"
#include "hex_file.h"
#include "loader_session.h"
#include "sim_backend.h"

namespace {

using namespace korvel;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kRecordBytes = 16;
constexpr double kBitsPerByte = 10;  // 8N1
constexpr double kLoaderBaud = programmer::LOADER_BAUD_RATE;

struct Options {
    std::vector<int> latencies;
    int records = int(sim::Flash::kProgramSize) / kRecordBytes;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--latency") options.latencies.push_back(value);
        else if (name == "--records") options.records = value;
    }
    if (options.latencies.empty()) options.latencies = {16, 1};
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

Limit LimitFor(const std::vector<programmer::HexRecord>& records) {
    const sim::LoaderTiming timing;
    double bytes = programmer::kSignOnLength + 5 + 1;  // sign-on, erase packet, its reply
    double programmed = 0;
    for (const auto& item : records) {
        bytes += item.record.count + 8 + 1;  // W packet and its reply
        programmed += item.record.count;
    }
    Limit limit;
    limit.wire = bytes * kBitsPerByte / kLoaderBaud;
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

Run Program(const std::string& hexPath, const std::vector<uint8_t>& image, int latencyMs) {
    auto board = device::EnableSimulator({.flashFile = {}, .timing = sim::TimingMode::RealTime});
    Run run;
    {
        app::HeadlessWindow window;
        app::HeadlessUi& ui = window.Ui();
        ui.onSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        if (!window.ChooseDevice(0)) {
            std::fprintf(stderr, "the simulated board is not listed\n");
            std::exit(1);
        }
        // After the connect: opening puts the bridge into low-latency mode.
        board->SetLatencyTimer(std::chrono::milliseconds(latencyMs));
        ui.fileAnswers.push_back(hexPath);
        const auto start = Clock::now();
        window.Choose(app::Cid::MenuItemOperationFlash);
        run.seconds = Seconds(Clock::now() - start).count();
        run.succeeded = !ui.LogLines().empty() && ui.LogLines().back().ends_with("Микроконтроллер успешно прошит.");
        if (!run.succeeded) std::fprintf(stderr, "last log line: %s\n", ui.LogLines().back().c_str());
        const auto flash = board->GetFlash().Program();
        run.imageMatches = std::equal(image.begin(), image.end(), flash.begin());
    }
    device::DisableSimulator();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::vector<uint8_t> image;
    const std::string hexPath = MakeHexFile(options.records * kRecordBytes, image);
    const programmer::HexFile file = programmer::ReadHexFile(hexPath);
    if (!file.ok) {
        std::fprintf(stderr, "%s\n", file.error.c_str());
        return 1;
    }
    const Limit limit = LimitFor(file.records);
    std::printf("image: %zu records of %d bytes (%zu bytes) at %.0f bit/s\n", file.records.size(), kRecordBytes,
                image.size(), kLoaderBaud);
    std::printf("limit: %.3f s = wire %.3f s + prescribed waits %.3f s + loader %.3f s\n", limit.Total(), limit.wire,
                limit.waits, limit.loader);

    int failures = 0;
    for (int latency : options.latencies) {
        const Run run = Program(hexPath, image, latency);
        const double over = run.seconds - limit.Total();
        std::printf("latency timer %3d ms: %.3f s, %+.2f %% of the limit (%+.3f s, %.2f ms a record)%s%s\n", latency,
                    run.seconds, 100.0 * over / limit.Total(), over, 1000.0 * over / double(file.records.size()),
                    run.succeeded ? "" : "  FAILED", run.imageMatches ? "" : "  IMAGE DIFFERS");
        std::fflush(stdout);
        failures += !run.succeeded || !run.imageMatches;
    }
    std::filesystem::remove(hexPath);
    return failures == 0 ? 0 : 1;
}
