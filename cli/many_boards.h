// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// flash with several boards: each board on its own thread over the same
// loader conversation, one progress line each, a table of the results.
#include "cli/options.h"
#include "programmer/hex_file.h"

namespace korvel::cli {

// `file` has been read and judged already. Returns the exit status: 0 only
// when every board was programmed, 130 after Ctrl+C, 1 otherwise.
int RunFlashMany(const Options& options, const programmer::HexFile& file);

}  // namespace korvel::cli
