// SPDX-License-Identifier: GPL-3.0-or-later
// Memory while a firmware streams for a whole lab: the virtual board runs
// tests/fixtures/chip/stream.hex (numbered 64-character lines at 115200 bit/s,
// without a pause) in real time
// - into `korvel-cli monitor --simulator --baud 115200`, a child process
//   whose output goes to /dev/null, and
// - into the window's logic (the headless window, its 20 ms receive timer)
//   in this process, "Очистить" chosen once a minute as a student would: the
//   terminal's content is kept until it is cleared, by design.
// Each is sampled once a second. Reports the peak resident set, the resident
// set at the end of the first minute and how far it grew after it, and the
// bytes received.
//
// Usage: streaming_memory_bench [minutes per run, default 10] [cli|window|both]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/headless/headless_window.h"
#include "programmer/hex_file.h"
#include "sim/backend/sim_backend.h"
#include "sim/board/board.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when gone.
long StatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

struct Figures {
    long peakKiB = 0;
    long afterFirstMinuteKiB = 0;
    long highestLaterKiB = 0;
    long endKiB = 0;
};

// Samples `pid` once a second for `minutes`; `step` is called in between as
// often as it likes and returns when it wants the next sample.
Figures Sample(pid_t pid, int minutes, const std::function<void(Clock::time_point)>& step) {
    Figures f;
    const auto start = Clock::now();
    for (int second = 1; second <= minutes * 60; ++second) {
        step(start + std::chrono::seconds(second));
        const long rss = StatusKiB(pid, "VmRSS");
        if (rss < 0) break;
        f.endKiB = rss;
        if (second == 60) f.afterFirstMinuteKiB = rss;
        if (second > 60) f.highestLaterKiB = std::max(f.highestLaterKiB, rss);
        if (second % 60 == 0) std::fprintf(stderr, "  minute %d: %ld kB\n", second / 60, rss);
    }
    f.peakKiB = StatusKiB(pid, "VmHWM");
    return f;
}

void Report(const char* what, const Figures& f, const std::string& received) {
    std::printf(
        "%-8s peak RSS %.1f MB; after the first minute %.1f MB, highest later %.1f MB (growth %+.2f MB), "
        "at the end %.1f MB; %s\n",
        what, f.peakKiB / 1024.0, f.afterFirstMinuteKiB / 1024.0, f.highestLaterKiB / 1024.0,
        (f.highestLaterKiB - f.afterFirstMinuteKiB) / 1024.0, f.endKiB / 1024.0, received.c_str());
    std::fflush(stdout);
}

void RunCli(int minutes, const std::filesystem::path& flash) {
    const std::string cli = KORVEL_CLI;
    const std::string program =
        cli + " flash '" KORVEL_STREAM_HEX "' --simulator --simulator-flash '" + flash.string() + "' 2>/dev/null";
    if (std::system(program.c_str()) != 0) {
        std::fprintf(stderr, "cannot program the virtual board's flash file\n");
        std::exit(1);
    }
    int input[2];
    if (pipe(input) != 0) std::exit(1);
    const std::filesystem::path out = flash.parent_path() / "monitor.out";
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], 0);
        close(input[1]);
        const int sink = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(sink, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(cli.c_str(), "korvel-cli", "monitor", "--simulator", "--simulator-flash", flash.c_str(), "--baud",
              "115200", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);  // the write end stays open: the monitor keeps running
    const Figures f = Sample(child, minutes, [](Clock::time_point next) { std::this_thread::sleep_until(next); });
    kill(child, SIGINT);
    waitpid(child, nullptr, 0);
    close(input[1]);
    std::error_code ec;
    Report("monitor", f, std::to_string(std::filesystem::file_size(out, ec) / 1024) + " kB received");
}

void RunWindow(int minutes) {
    const auto records = korvel::programmer::ReadHexFile(KORVEL_STREAM_HEX);
    if (!records.ok()) std::exit(1);
    korvel::sim::Flash flash;
    for (const auto& r : records.value())
        if (r.record.type == 0) flash.ProgramBytes(r.record.address, std::span(r.record.data, r.record.count));
    const auto board =
        korvel::sim::EnableSimulator({.flashFile = {}, .timing = korvel::sim::TimingMode::RealTime}).value().board;
    board->SetFlash(flash);
    size_t received = 0;
    {
        korvel::app::HeadlessWindow window;
        window.Choose(korvel::app::Cid::N1152001);
        if (!window.ChooseDevice(0)) std::exit(1);
        window.Choose(korvel::app::Cid::MenuItemOperationReset);
        auto tick = Clock::now();
        int seconds = 0;
        const Figures f = Sample(getpid(), minutes, [&](Clock::time_point next) {
            while (tick < next) {
                tick += 20ms;
                std::this_thread::sleep_until(tick);
                window.Tick();
            }
            if (++seconds % 60 == 0) {
                received += window.Ui().TerminalText().size();
                window.Choose(korvel::app::Cid::MenuItemTerminalClear);
            }
        });
        received += window.Ui().TerminalText().size();
        Report("window", f,
               std::to_string(received / 1024) + " kB received, " + std::to_string(board->LostBytes()) + " bytes lost");
    }
    korvel::sim::DisableSimulator();
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const std::string which = argc > 2 ? argv[2] : "both";
    char folder[] = "/tmp/korvel-stream-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    std::printf("%d minutes of stream.hex at 115200 bit/s\n", minutes);
    if (which == "cli" || which == "both") RunCli(minutes, std::filesystem::path(folder) / "board.flash");
    if (which == "window" || which == "both") RunWindow(minutes);
    std::filesystem::remove_all(folder);
    return 0;
}
