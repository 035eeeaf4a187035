// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in FTD2XX.DLL for the tests: the simulated board as the one FTDI
// bridge attached, behind the vendor library's exports. The exports carry
// other names here (the device layer has D2XX-shaped functions of its own);
// fake_ftd2xx.def gives them the library's names.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "device/d2xx.h"
#include "sim/backend/sim_backend.h"
#include "tests/win32/ports/fake_ftd2xx/fake_ftd2xx.h"

namespace {

using Word = unsigned long;

struct Calls {
    std::mutex mutex;
    std::string text;
    const std::chrono::steady_clock::time_point loaded = std::chrono::steady_clock::now();
};

Calls& Log() {
    static Calls calls;
    return calls;
}

void Note(const char* name, unsigned long argument) {
    Calls& calls = Log();
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - calls.loaded).count();
    char line[96];
    std::snprintf(line, sizeof line, "%s %lu %.3f\n", name, argument, ms);
    std::lock_guard lock(calls.mutex);
    calls.text += line;
}

// The board, made on first use; instant timing keeps the tests quick.
const std::shared_ptr<korvel::sim::Board>& Board() {
    static const std::shared_ptr<korvel::sim::Board> board = [] {
        korvel::sim::SimulatorOptions options;
        options.timing = korvel::sim::TimingMode::Instant;
        auto made = korvel::sim::EnableSimulator(options);
        return made ? made.value().board : nullptr;
    }();
    return board;
}

// What a test has made of the bridge: the lowest latency the library takes,
// and a bridge pulled out (every call on it failing, the list without it) or
// failing while still attached.
struct Bridge {
    std::atomic<unsigned char> latencyFloor{2};
    std::atomic<unsigned char> latency{16};
    std::atomic<Word> failing{FT_OK};
    std::atomic<bool> listed{true};
};

Bridge& State() {
    static Bridge bridge;
    return bridge;
}

// The status a call on an open handle gives instead of doing its work, or FT_OK.
Word Failing() { return State().failing.load(); }

}  // namespace

extern "C" {

Word WINAPI FakeCreateDeviceInfoList(Word* count) {
    Board();
    uint32_t n = 0;
    const FT_STATUS status = FT_CreateDeviceInfoList(&n);
    if (count) *count = State().listed ? n : 0;
    return status;
}

Word WINAPI FakeGetDeviceInfoDetail(Word index, Word* flags, Word* type, Word* id, Word* locId, char* serial,
                                    char* description, FT_HANDLE* handle) {
    uint32_t f = 0, t = 0, i = 0, l = 0;
    const FT_STATUS status = FT_GetDeviceInfoDetail(index, &f, &t, &i, &l, serial, description, handle);
    if (flags) *flags = f;
    if (type) *type = t;
    if (id) *id = i;
    if (locId) *locId = l;
    return status;
}

Word WINAPI FakeOpenEx(void* arg, Word flags, FT_HANDLE* handle) {
    Board();
    Note("FT_OpenEx", flags);
    // The library itself opens only by serial number, description or location.
    if (flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_INVALID_PARAMETER;
    return FT_OpenEx(arg, flags, handle);
}

Word WINAPI FakeClose(FT_HANDLE handle) { return FT_Close(handle); }

Word WINAPI FakeRead(FT_HANDLE handle, void* buffer, Word count, Word* received) {
    if (const Word failing = Failing()) return failing;
    uint32_t got = 0;
    const FT_STATUS status = FT_Read(handle, buffer, count, &got);
    *received = got;
    return status;
}

Word WINAPI FakeWrite(FT_HANDLE handle, void* buffer, Word count, Word* written) {
    if (const Word failing = Failing()) return failing;
    uint32_t sent = 0;
    const FT_STATUS status = FT_Write(handle, buffer, count, &sent);
    *written = sent;
    return status;
}

Word WINAPI FakeSetBaudRate(FT_HANDLE handle, Word rate) {
    if (const Word failing = Failing()) return failing;
    return FT_SetBaudRate(handle, rate);
}

Word WINAPI FakeSetDataCharacteristics(FT_HANDLE handle, UCHAR bits, UCHAR stops, UCHAR parity) {
    if (const Word failing = Failing()) return failing;
    return FT_SetDataCharacteristics(handle, bits, stops, parity);
}

Word WINAPI FakeSetFlowControl(FT_HANDLE handle, USHORT mode, UCHAR xon, UCHAR xoff) {
    if (const Word failing = Failing()) return failing;
    return FT_SetFlowControl(handle, mode, xon, xoff);
}

Word WINAPI FakeSetTimeouts(FT_HANDLE handle, Word readMs, Word writeMs) {
    if (const Word failing = Failing()) return failing;
    return FT_SetTimeouts(handle, readMs, writeMs);
}

Word WINAPI FakeSetDtr(FT_HANDLE handle) {
    if (const Word failing = Failing()) return failing;
    Note("FT_SetDtr", 0);
    return FT_SetDtr(handle);
}

Word WINAPI FakeClrDtr(FT_HANDLE handle) {
    if (const Word failing = Failing()) return failing;
    Note("FT_ClrDtr", 0);
    return FT_ClrDtr(handle);
}

Word WINAPI FakeSetRts(FT_HANDLE handle) {
    if (const Word failing = Failing()) return failing;
    Note("FT_SetRts", 0);
    return FT_SetRts(handle);
}

Word WINAPI FakeClrRts(FT_HANDLE handle) {
    if (const Word failing = Failing()) return failing;
    Note("FT_ClrRts", 0);
    return FT_ClrRts(handle);
}

Word WINAPI FakeGetQueueStatus(FT_HANDLE handle, Word* waiting) {
    if (const Word failing = Failing()) return failing;
    uint32_t n = 0;
    const FT_STATUS status = FT_GetQueueStatus(handle, &n);
    *waiting = n;
    return status;
}

Word WINAPI FakePurge(FT_HANDLE handle, Word mask) {
    if (const Word failing = Failing()) return failing;
    Note("FT_Purge", mask);
    return FT_Purge(handle, mask);
}

Word WINAPI FakeGetDeviceInfo(FT_HANDLE handle, Word* type, Word* id, char* serial, char* description, void* reserved) {
    if (const Word failing = Failing()) return failing;
    uint32_t t = 0, i = 0;
    const FT_STATUS status = FT_GetDeviceInfo(handle, &t, &i, serial, description, reserved);
    *type = t;
    *id = i;
    return status;
}

// FTDI's guide gives 2 to 255 ms; a library may take no less than its own floor.
Word WINAPI FakeSetLatencyTimer(FT_HANDLE, UCHAR milliseconds) {
    Note("FT_SetLatencyTimer", milliseconds);
    if (const Word failing = Failing()) return failing;
    if (milliseconds < State().latencyFloor) return FT_INVALID_PARAMETER;
    State().latency = milliseconds;
    return FT_OK;
}

Word WINAPI FakeGetLatencyTimer(FT_HANDLE, UCHAR* milliseconds) {
    if (const Word failing = Failing()) return failing;
    *milliseconds = State().latency;
    return FT_OK;
}

Word WINAPI FakeGetLibraryVersion(Word* version) {
    *version = kKorvelFakeVersion;
    return FT_OK;
}

size_t KorvelFakeTakeCalls(char* buffer, size_t size) {
    Calls& calls = Log();
    std::lock_guard lock(calls.mutex);
    const size_t length = std::min(calls.text.size(), size ? size - 1 : 0);
    std::memcpy(buffer, calls.text.data(), length);
    if (size) buffer[length] = '\0';
    calls.text.clear();
    return length;
}

void KorvelFakeSetLatencyFloor(unsigned char milliseconds) {
    State().latencyFloor = milliseconds;
    State().latency = 16;
}

void KorvelFakeFailCalls(unsigned long status, bool listed) {
    State().failing = status;
    State().listed = listed;
}

size_t KorvelFakeFlash(uint8_t* buffer, size_t size) {
    if (!Board()) return 0;
    const auto image = Board()->GetFlash().Image();
    const size_t length = std::min(image.size(), size);
    std::memcpy(buffer, image.data(), length);
    return length;
}

}  // extern "C"
