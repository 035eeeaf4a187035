// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line as a connect leaves it, for the window and the command line alike.
#include <cstdint>

#include "device/Ftdevice.h"

// Reads and writes give up after this long.
constexpr uint32_t kPortTimeoutMs = 500;

// The user's speed, 8 data bits, 1 stop bit, no parity, no flow control and
// kPortTimeoutMs time-outs. A setting that fails shows up later, in the
// operations that use the port, so the statuses are not returned.
void SetUpConnectedLine(FT_Device& device, uint32_t baudRate);
