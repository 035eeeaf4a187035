// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FTDI's D2XX library (FTD2XX.DLL), loaded at run time. The driver's
// installer puts it in the system folder; a copy beside the program comes
// first. Functions are found by their documented export names, so any of the
// driver's versions will do. Declarations follow FTDI's D2XX Programmer's
// Guide: every function uses the WINAPI convention and returns a status word.
#include <cstdint>
#include <memory>
#include <string>

namespace korvel::ports::win32 {

using D2xxHandle = void*;
using D2xxStatus = unsigned long;  // FT_STATUS: 32 bits on Windows
using D2xxWord = unsigned long;    // DWORD / ULONG

#define KORVEL_D2XX_WINAPI __stdcall

// The exports Korvel needs; a library without one of them is not used.
struct D2xxFunctions {
    D2xxStatus(KORVEL_D2XX_WINAPI* CreateDeviceInfoList)(D2xxWord* numDevices);
    D2xxStatus(KORVEL_D2XX_WINAPI* GetDeviceInfoDetail)(D2xxWord index, D2xxWord* flags, D2xxWord* type, D2xxWord* id,
                                                        D2xxWord* locId, char* serialNumber, char* description,
                                                        D2xxHandle* handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* OpenEx)(void* arg, D2xxWord flags, D2xxHandle* handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* Close)(D2xxHandle handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* Read)(D2xxHandle handle, void* buffer, D2xxWord count, D2xxWord* received);
    D2xxStatus(KORVEL_D2XX_WINAPI* Write)(D2xxHandle handle, void* buffer, D2xxWord count, D2xxWord* written);
    D2xxStatus(KORVEL_D2XX_WINAPI* SetBaudRate)(D2xxHandle handle, D2xxWord baudRate);
    D2xxStatus(KORVEL_D2XX_WINAPI* SetDataCharacteristics)(D2xxHandle handle, unsigned char wordLength,
                                                           unsigned char stopBits, unsigned char parity);
    D2xxStatus(KORVEL_D2XX_WINAPI* SetFlowControl)(D2xxHandle handle, unsigned short mode, unsigned char xon,
                                                   unsigned char xoff);
    D2xxStatus(KORVEL_D2XX_WINAPI* SetTimeouts)(D2xxHandle handle, D2xxWord readTimeout, D2xxWord writeTimeout);
    D2xxStatus(KORVEL_D2XX_WINAPI* SetDtr)(D2xxHandle handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* ClrDtr)(D2xxHandle handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* SetRts)(D2xxHandle handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* ClrRts)(D2xxHandle handle);
    D2xxStatus(KORVEL_D2XX_WINAPI* GetQueueStatus)(D2xxHandle handle, D2xxWord* rxBytes);
    D2xxStatus(KORVEL_D2XX_WINAPI* Purge)(D2xxHandle handle, D2xxWord mask);
    D2xxStatus(KORVEL_D2XX_WINAPI* GetDeviceInfo)(D2xxHandle handle, D2xxWord* type, D2xxWord* id, char* serialNumber,
                                                  char* description, void* reserved);
    // Optional: older libraries lack them.
    D2xxStatus(KORVEL_D2XX_WINAPI* SetLatencyTimer)(D2xxHandle handle, unsigned char milliseconds);
    D2xxStatus(KORVEL_D2XX_WINAPI* GetLatencyTimer)(D2xxHandle handle, unsigned char* milliseconds);
    D2xxStatus(KORVEL_D2XX_WINAPI* GetLibraryVersion)(D2xxWord* version);
};

struct D2xxLoader;

class D2xxLibrary {
public:
    // The process's one copy, loaded on first use; null when FTD2XX.DLL is
    // missing or unusable (Notice() says why).
    static std::shared_ptr<const D2xxLibrary> Get();
    // Why the library cannot be used, in Russian; empty when it can.
    static std::string Notice();

    const D2xxFunctions& Call() const { return functions_; }
    // Where the library was loaded from (UTF-8).
    const std::string& Path() const { return path_; }
    // "3.2.14" from FT_GetLibraryVersion; empty when the library cannot say.
    std::string Version() const;

    ~D2xxLibrary();
    D2xxLibrary(const D2xxLibrary&) = delete;
    D2xxLibrary& operator=(const D2xxLibrary&) = delete;

private:
    friend struct D2xxLoader;
    D2xxLibrary() = default;

    void* module_ = nullptr;  // HMODULE
    std::string path_;
    D2xxFunctions functions_{};
};

}  // namespace korvel::ports::win32
