// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual board's controls over one simulated board.
#include <memory>

#include "sim/backend/sim_controls.h"

namespace korvel::sim {

class Board;

// `standIn`: a program given instead of the flash's runs, so the board is
// never silent for want of one.
std::shared_ptr<SimControls> MakeSimControls(std::shared_ptr<Board> board, bool standIn = false);

}  // namespace korvel::sim
