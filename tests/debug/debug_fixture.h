// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A processor with a program from an Intel HEX file in its flash.
#include <string>
#include <vector>

#include "sim/cpu/aduc842_cpu.h"
#include "tests/cpu/cpu_harness.h"

struct LoadedCpu {
    std::vector<uint8_t> flash = std::vector<uint8_t>(korvel::sim::Aduc842Cpu::kFlashSize, 0xFF);
    korvel::sim::Aduc842Cpu cpu{flash.data(), flash.size()};

    // False when the file is missing or malformed.
    bool Load(const std::string& path) {
        if (!loadHex(path, flash)) return false;
        cpu.reset();
        return true;
    }
};
