// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated instructions per second of the ADuC842 model, as fast as it goes,
// on a program that keeps the core busy with arithmetic, indirect RAM, MUL,
// DA and MOVX while timer 0 interrupts every 256 core clocks and the UART
// sends without pause at 115200 bit/s from its interrupt; the third case adds
// the ADC converting continuously (no one reading it) and the time interval
// counter interrupting every 1/128 s. The core runs at its top clock of
// 16.777216 MHz; the target is ten times the real part, 168 million
// instructions per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "bench/cpu/workload.h"
#include "sim/cpu/aduc842_cpu.h"

namespace {

using korvel::bench::Image;
using korvel::bench::workload;
using korvel::sim::Aduc842Cpu;

void run(benchmark::State& state, bool peripherals, bool chip = false) {
    Image img = workload(peripherals, chip);
    Aduc842Cpu cpu(img.flash.data(), img.flash.size());
    uint64_t sent = 0;
    cpu.setTransmitHandler([&](uint8_t, double) { ++sent; });
    const uint64_t slice = 16'777'216 / 100;  // 10 ms of the real part
    const uint64_t startInstructions = cpu.instructions();
    const uint64_t startCycles = cpu.cycles();
    for (auto _ : state) cpu.run(slice);
    const double instructions = static_cast<double>(cpu.instructions() - startInstructions);
    const double cycles = static_cast<double>(cpu.cycles() - startCycles);
    state.SetItemsProcessed(static_cast<int64_t>(instructions));
    state.counters["instr/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(cycles / cpu.coreClockHz(), benchmark::Counter::kIsRate);
    state.counters["x_target"] = benchmark::Counter(instructions / 168e6, benchmark::Counter::kIsRate);
    state.counters["uart_bytes"] = static_cast<double>(sent);
    state.counters["timer_irqs"] = cpu.iram(0x20);
    if (chip) state.counters["tic_irqs"] = cpu.iram(0x21);
}

void TimersAndUartRunning(benchmark::State& state) { run(state, true); }
void CoreOnly(benchmark::State& state) { run(state, false); }
void AdcAndTicToo(benchmark::State& state) { run(state, true, true); }

BENCHMARK(TimersAndUartRunning)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CoreOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AdcAndTicToo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
