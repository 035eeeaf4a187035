// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 window's terminal pane under a firehose, as bench/terminal_feed
// does for the Qt window: the virtual board in real time sends "0123456789"
// back to back at 3 Mbit/s into the real window (its logic, its 20 ms timer and
// the pane) for the given seconds. Reports bytes lost (must be 0), whether the
// pane holds the digits without a gap, the receive ticks (mean, longest), the
// longest repaint and the peak memory.
//
// Usage: win32_terminal_feed_bench [seconds, default 30]
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/win32/main_window.h"
#include "app/win32/terminal_pane.h"
#include "sim/backend/sim_backend.h"
#include "sim/board/board.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    korvel::sim::SimulatorOptions options;
    options.timing = korvel::sim::TimingMode::RealTime;
    auto board = korvel::sim::EnableSimulator(options).value().board;
    if (!board) return 1;

    korvel::app::win32::KorvelWindow window;
    window.Show(SW_SHOWNORMAL);
    window.Form().BaudRate = 3'000'000;
    window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
    if (!window.Form().Device) {
        std::fprintf(stderr, "cannot connect to the virtual board\n");
        return 1;
    }
    korvel::sim::BoardFaults faults;
    faults.chatteringFirmware = true;
    board->SetFaults(faults);

    const HWND pane = window.Terminal().Handle();
    int ticks = 0, paints = 0;
    double tickSum = 0, maxTick = 0, maxPaint = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    MSG message;
    while (Clock::now() < end) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        // The window's own key handling dispatches what it takes: timed alike.
        const auto start = Clock::now();
        if (!window.PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const double ms = Millis(Clock::now() - start);
        if (message.message == WM_TIMER && message.hwnd == window.Handle()) {
            ++ticks;
            tickSum += ms;
            maxTick = std::max(maxTick, ms);
        } else if (message.message == WM_PAINT && message.hwnd == pane) {
            ++paints;
            maxPaint = std::max(maxPaint, ms);
        }
    }
    const uint64_t lost = board->LostBytes();
    window.Form().DisconnectDevice();

    const auto& store = window.Terminal().Store();
    bool unbroken = true;
    for (std::int64_t i = 1; i < store.Length() && unbroken; ++i)
        unbroken = store.At(i) - u'0' == (store.At(i - 1) - u'0' + 1) % 10;
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("Win32 window, 3 Mbit/s for %d s: %.1f MB received, %llu bytes lost, digits %s\n", seconds,
                static_cast<double>(store.Length()) / 1e6, static_cast<unsigned long long>(lost),
                unbroken ? "unbroken" : "BROKEN");
    std::printf("receive ticks: %d, mean %.2f ms, longest %.2f ms; repaints: %d, longest %.2f ms\n", ticks,
                ticks ? tickSum / ticks : 0.0, maxTick, paints, maxPaint);
    std::printf("peak memory (working set): %.1f MiB\n", static_cast<double>(memory.PeakWorkingSetSize) / 1048576.0);
    korvel::sim::DisableSimulator();
    return lost == 0 && unbroken ? 0 : 1;
}
