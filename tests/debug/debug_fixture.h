// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A processor with a program from an Intel HEX file in its flash.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "loader/Aduc842_prog_utils.h"
#include "sim/cpu/aduc842_cpu.h"

struct LoadedCpu {
    std::vector<uint8_t> flash = std::vector<uint8_t>(korvel::sim::Aduc842Cpu::kFlashSize, 0xFF);
    korvel::sim::Aduc842Cpu cpu{flash.data(), flash.size()};

    // False when the file is missing or malformed.
    bool Load(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        for (std::string line; std::getline(in, line);) {
            hexfile_str rec;
            if (ParseHexLine(line.c_str(), rec) != 0) return false;
            if (rec.type == 0) std::copy_n(rec.data, rec.count, flash.begin() + rec.address);
        }
        cpu.reset();
        return true;
    }
};
