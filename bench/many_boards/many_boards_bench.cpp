// SPDX-License-Identifier: GPL-3.0-or-later
// How much longer four boards take than one when korvel-cli programs them
// side by side. Each board is a loader stand-in on a pseudo-terminal that
// answers as late as a 9600 bit/s line would, so the times are a bench's.
//
// many_boards_bench [--records N] [--boards N]
//   --records N  16-byte records in the image (default 160: 2.5 kB)
//   --boards N   boards in the parallel run (default 4)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/loader_stand_in.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using korvel::testing::LoaderStandIn;

constexpr int kLineSpeed = 9600;

// An Intel HEX file of `records` 16-byte data records from address 0.
std::string WriteHex(int records) {
    const std::string path = "/tmp/korvel-many-boards-" + std::to_string(::getpid()) + ".hex";
    std::ofstream out(path);
    for (int r = 0; r < records; ++r) {
        const unsigned address = unsigned(r) * 16;
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        char line[64];
        int n = std::snprintf(line, sizeof line, ":10%04X00", address);
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = (address + unsigned(i) * 7) & 0xFF;
            sum += byte;
            n += std::snprintf(line + n, sizeof line - size_t(n), "%02X", byte);
        }
        std::snprintf(line + n, sizeof line - size_t(n), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        out << line << "\n";
    }
    out << ":00000001FF\n";
    return path;
}

// Runs korvel-cli on the boards; returns the wall time, or a negative one on failure.
double Flash(const std::string& hex, std::vector<std::unique_ptr<LoaderStandIn>>& boards) {
    std::vector<std::string> args = {KORVEL_CLI, "flash", hex, "--quiet"};
    for (auto& b : boards) {
        args.push_back("--port");
        args.push_back(b->slavePath());
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& b : boards) {
        b->SetLineSpeed(kLineSpeed);
        b->Start();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto started = Clock::now();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    posix_spawn_file_actions_destroy(&actions);
    for (auto& b : boards) b->Stop();
    return status == 0 ? seconds : -1;
}

std::vector<std::unique_ptr<LoaderStandIn>> Boards(int n) {
    std::vector<std::unique_ptr<LoaderStandIn>> boards;
    for (int i = 0; i < n; ++i) boards.push_back(std::make_unique<LoaderStandIn>());
    return boards;
}

}  // namespace

int main(int argc, char** argv) {
    int records = 160;
    int count = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--records")
            records = std::atoi(argv[i + 1]);
        else if (name == "--boards")
            count = std::atoi(argv[i + 1]);
    }
    const std::string hex = WriteHex(records);
    auto one = Boards(1);
    const double single = Flash(hex, one);
    auto many = Boards(count);
    const double parallel = Flash(hex, many);
    std::remove(hex.c_str());
    if (single <= 0 || parallel <= 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double ratio = parallel / single;
    std::printf("%d records at %d bit/s: one board %.2f s, %d boards side by side %.2f s, ratio %.2f (limit 1.20)\n",
                records, kLineSpeed, single, count, parallel, ratio);
    return ratio <= 1.2 ? 0 : 1;
}
