#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Aduc842Cpu.h"

// A processor over its own flash, erased, with a program at address 0.
struct CpuHarness {
    std::vector<uint8_t> flash = std::vector<uint8_t>(korvel::sim::Aduc842Cpu::kFlashSize, 0xFF);
    korvel::sim::Aduc842Cpu cpu{flash.data(), flash.size()};

    void load(std::initializer_list<uint8_t> code, uint16_t at = 0) {
        std::copy(code.begin(), code.end(), flash.begin() + at);
        cpu.reset();
    }
    // Executes exactly n instructions (run() never splits one).
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) cpu.run(1);
    }
};
