// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests ask the stand-in FTD2XX.DLL, beside the D2XX exports: the
// line and purge calls it took, with when they came, and the simulated
// board's flash. The tests find these with GetProcAddress.
#include <cstddef>
#include <cstdint>

// Lines "name argument milliseconds", one per call of FT_OpenEx,
// FT_SetLatencyTimer, FT_SetDtr, FT_ClrDtr, FT_SetRts, FT_ClrRts and
// FT_Purge since the last call of this function, which forgets them.
// Milliseconds count from the DLL's loading. Returns the text's length.
using KorvelFakeTakeCallsFunction = size_t (*)(char* buffer, size_t size);
inline constexpr char kKorvelFakeTakeCalls[] = "KorvelFakeTakeCalls";

// Copies the board's whole flash image (program, then data); returns its size.
using KorvelFakeFlashFunction = size_t (*)(uint8_t* buffer, size_t size);
inline constexpr char kKorvelFakeFlash[] = "KorvelFakeFlash";

// The lowest latency timer that FT_SetLatencyTimer takes from now on (2 ms
// unless set); the timer itself goes back to the bridge's 16 ms.
using KorvelFakeSetLatencyFloorFunction = void (*)(unsigned char milliseconds);
inline constexpr char kKorvelFakeSetLatencyFloor[] = "KorvelFakeSetLatencyFloor";

// From now on every call on an open handle but FT_Close fails with `status`
// (FT_OK: they work again), and the device list has the bridge when `listed`:
// false is a bridge pulled out, true one that fails while attached.
using KorvelFakeFailCallsFunction = void (*)(unsigned long status, bool listed);
inline constexpr char kKorvelFakeFailCalls[] = "KorvelFakeFailCalls";

// What FT_GetLibraryVersion reports.
inline constexpr unsigned long kKorvelFakeVersion = 0x00030214;
