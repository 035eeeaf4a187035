// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual board's controls over one simulated board.
#include <memory>

#include "device/simulator_notes.h"

namespace korvel::sim {
class Board;
}

namespace korvel::device {

std::shared_ptr<SimControls> MakeSimControls(std::shared_ptr<sim::Board> board);

}  // namespace korvel::device
