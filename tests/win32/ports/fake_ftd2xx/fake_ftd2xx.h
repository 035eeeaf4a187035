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

// What FT_GetLibraryVersion reports.
inline constexpr unsigned long kKorvelFakeVersion = 0x00030214;
