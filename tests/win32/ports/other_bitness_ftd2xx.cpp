// SPDX-License-Identifier: GPL-3.0-or-later
// A library named FTD2XX.DLL built for 32-bit Windows, as a user may copy
// beside the 64-bit program: found there, but not loadable into it. No C
// library is linked; the entry point only says yes.
extern "C" int __stdcall KorvelDllEntry(void*, unsigned long, void*) { return 1; }

extern "C" unsigned long __stdcall FT_CreateDeviceInfoList(unsigned long* count) {
    *count = 0;
    return 0;
}
