// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The board's own clock: nanoseconds since the board was made. In instant mode
// it jumps ahead whenever the host would wait; in real-time mode it follows
// the steady clock.
#include <chrono>

namespace korvel::sim {

using SimTime = std::chrono::nanoseconds;

}  // namespace korvel::sim
