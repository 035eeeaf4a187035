// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A student's program as run and check take it: a HEX file (.hex, .ihx),
// with SDCC's .cdb beside it when there is one, or a C source compiled with
// SDCC in a temporary folder, so that nothing is written beside the source.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "programmer/hex_file.h"
#include "sim/debug/debug_info.h"

namespace korvel::cli {

struct ProgramFile {
    std::vector<programmer::HexRecord> records;
    std::optional<sim::debug::DebugInfo> info;
};

// Said when a C source is given and SDCC is not installed.
inline constexpr char kSdccMissing[] =
    "sdcc не установлен: программы на C компилирует SDCC (Debian, Ubuntu: sudo apt install sdcc; "
    "Windows: sdcc.sourceforge.net)";

// True when `sdcc` is on the PATH.
bool SdccInstalled();
// The program, or one line why not: the HEX file's fault, the compiler's
// first error, or kSdccMissing.
Result<ProgramFile> LoadProgram(const std::string& path);

}  // namespace korvel::cli
