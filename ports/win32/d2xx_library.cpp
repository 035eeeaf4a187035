// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/d2xx_library.h"

#include <windows.h>

#include <cstdio>

#include "platform/install_layout.h"
#include "platform/win32/wide.h"

namespace korvel::ports::win32 {
namespace {

constexpr wchar_t kLibraryName[] = L"FTD2XX.DLL";

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder() {
    const std::wstring folder = platform::ProgramDir().wstring();
    return folder.empty() ? std::wstring() : folder + L"\\";
}

// Beside the program first, then the system folder, where the driver puts
// it. The current folder and PATH are not searched: a stray DLL there must
// not be run in place of the driver's.
HMODULE LoadFromKnownPlaces() {
    const std::wstring folder = ProgramFolder();
    if (!folder.empty()) {
        if (HMODULE module = ::LoadLibraryExW((folder + kLibraryName).c_str(), nullptr, 0)) return module;
    }
    return ::LoadLibraryExW(kLibraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <typename Function>
bool Find(HMODULE module, const char* name, Function& place) {
    place = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return place != nullptr;
}

struct Loaded {
    std::shared_ptr<const D2xxLibrary> library;
    std::string notice;
};

}  // namespace

// Defined here so that it may build the library through the private constructor.
struct D2xxLoader {
    static Loaded Load() {
        HMODULE module = LoadFromKnownPlaces();
        if (!module)
            return {nullptr,
                    "Драйвер FTDI не установлен: библиотека FTD2XX.DLL не найдена. Платы видны только как "
                    "COM-порты (--port COM7); установите драйвер FTDI (CDM) с сайта ftdichip.com."};
        std::shared_ptr<D2xxLibrary> library(new D2xxLibrary());
        library->module_ = module;
        std::wstring path(MAX_PATH, L'\0');
        path.resize(::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
        library->path_ = platform::Utf8(path);

        D2xxFunctions& f = library->functions_;
        const char* missing = nullptr;
        auto need = [&](const char* name, auto& place) {
            if (!Find(module, name, place) && !missing) missing = name;
        };
        need("FT_CreateDeviceInfoList", f.CreateDeviceInfoList);
        need("FT_GetDeviceInfoDetail", f.GetDeviceInfoDetail);
        need("FT_OpenEx", f.OpenEx);
        need("FT_Close", f.Close);
        need("FT_Read", f.Read);
        need("FT_Write", f.Write);
        need("FT_SetBaudRate", f.SetBaudRate);
        need("FT_SetDataCharacteristics", f.SetDataCharacteristics);
        need("FT_SetFlowControl", f.SetFlowControl);
        need("FT_SetTimeouts", f.SetTimeouts);
        need("FT_SetDtr", f.SetDtr);
        need("FT_ClrDtr", f.ClrDtr);
        need("FT_SetRts", f.SetRts);
        need("FT_ClrRts", f.ClrRts);
        need("FT_GetQueueStatus", f.GetQueueStatus);
        need("FT_Purge", f.Purge);
        need("FT_GetDeviceInfo", f.GetDeviceInfo);
        Find(module, "FT_SetLatencyTimer", f.SetLatencyTimer);
        Find(module, "FT_GetLibraryVersion", f.GetLibraryVersion);
        if (missing)
            return {nullptr, "Библиотека " + library->path_ + " не подходит: в ней нет функции " + missing +
                                 ". Переустановите драйвер FTDI (CDM) с сайта ftdichip.com."};
        return {std::move(library), {}};
    }
};

namespace {

const Loaded& Once() {
    static const Loaded loaded = D2xxLoader::Load();
    return loaded;
}

}  // namespace

std::shared_ptr<const D2xxLibrary> D2xxLibrary::Get() { return Once().library; }

std::string D2xxLibrary::Notice() { return Once().notice; }

std::string D2xxLibrary::Version() const {
    D2xxWord version = 0;
    if (!functions_.GetLibraryVersion || functions_.GetLibraryVersion(&version) != 0) return {};
    // Binary-coded decimal, a byte each: 0x00030214 is 3.02.14.
    char text[32];
    std::snprintf(text, sizeof text, "%lx.%02lx.%02lx", (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
    return text;
}

D2xxLibrary::~D2xxLibrary() {
    if (module_) ::FreeLibrary(static_cast<HMODULE>(module_));
}

}  // namespace korvel::ports::win32
