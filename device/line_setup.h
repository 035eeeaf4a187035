// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line as a connect leaves it, for the window and the command line alike.
#include <cstdint>
#include <functional>

#include "device/Ftdevice.h"

// Reads and writes give up after this long.
constexpr uint32_t kPortTimeoutMs = 500;

// The user's speed, 8 data bits, 1 stop bit, no parity, no flow control and
// kPortTimeoutMs time-outs. Most failing settings show up later, in the
// operations that use the port; a speed that the port refused or replaced
// would not (every byte garbled), so its status is returned. `stopped` is
// asked between the settings (Ctrl+C on the command line): the rest are then
// left out.
FTDEV_STATUS SetUpConnectedLine(FT_Device& device, uint32_t baudRate, const std::function<bool()>& stopped = {});
