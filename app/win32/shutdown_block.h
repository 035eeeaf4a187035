// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a run writes the chip, log-off and shutdown show why Korvel asks them
// to wait (Windows Vista and later; nothing on systems without it).
#include <windows.h>

namespace korvel::app::win32 {

void BlockShutdown(HWND window, bool block);

}  // namespace korvel::app::win32
