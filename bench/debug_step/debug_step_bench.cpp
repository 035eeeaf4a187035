// SPDX-License-Identifier: GPL-3.0-or-later
// A student's `next` over printf("%d\n", x) (tests/fixtures/debug/
// stepping.c, line 52), in host time: it should answer in well under 0.1 s.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "sim/debug/debugger.h"
#include "tests/cpu/cpu_harness.h"

namespace {

using namespace korvel::sim::debug;

const std::string kFixtures = KORVEL_DEBUG_FIXTURES;

void NextOverPrintf(benchmark::State& state) {
    std::vector<uint8_t> flash(korvel::sim::Aduc842Cpu::kFlashSize, 0xFF);
    if (!loadHex(kFixtures + "/stepping.hex", flash)) return state.SkipWithError("no stepping.hex");
    auto info = DebugInfo::Load(kFixtures + "/stepping.cdb");
    if (!info) return state.SkipWithError("no stepping.cdb");
    korvel::sim::Aduc842Cpu cpu(flash.data(), flash.size());
    Debugger debugger(cpu, std::move(info.value()));
    const uint16_t printf52 = *debugger.Info()->AddressOf("stepping.c", 52);
    for (auto _ : state) {
        state.PauseTiming();
        debugger.Reset();
        debugger.RunTo(printf52);
        state.ResumeTiming();
        const Stop stop = debugger.StepLine(true);
        benchmark::DoNotOptimize(stop);
        if (!debugger.Line() || debugger.Line()->line != 53) return state.SkipWithError("next did not reach line 53");
    }
}
BENCHMARK(NextOverPrintf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
