// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "loader/Aduc842_prog_utils.h"
#include "sim/cpu/aduc842_cpu.h"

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

// Copies the data records of an Intel HEX file into flash; false when the
// file is missing or malformed.
inline bool loadHex(const std::string& path, std::vector<uint8_t>& flash) {
    std::ifstream in(path);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        hexfile_str rec;
        if (ParseHexLine(line.c_str(), rec) != 0) return false;
        if (rec.type == 0) std::copy_n(rec.data, rec.count, flash.begin() + rec.address);
    }
    return true;
}
