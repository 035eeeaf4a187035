// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace korvel::platform {
namespace {

// Written by the signal handler, read by every board's thread.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) { gInterrupted.store(true, std::memory_order_relaxed); }

}  // namespace

bool IsTerminal(std::FILE* file) { return ::isatty(::fileno(file)) != 0; }

void WriteText(std::FILE* file, std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), file); }

bool TakesCursorMoves(std::FILE*) { return true; }

bool Interrupted() { return gInterrupted.load(std::memory_order_relaxed); }

void ForgetInterrupt() { gInterrupted.store(false, std::memory_order_relaxed); }

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // Restarted calls: the interrupt is acted on between records, not inside a read.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

long long ReadStandardInput(char* data, size_t size, std::chrono::milliseconds wait) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, int(wait.count())) <= 0) return 0;
    const ssize_t n = ::read(STDIN_FILENO, data, size);
    return n > 0 ? n : -1;
}

}  // namespace korvel::platform
