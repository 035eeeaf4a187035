// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/d2xx_library.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/install_layout.h"
#include "platform/win32/wide.h"
#include "ports/win32/com_port_list.h"
#include "ports/win32/os_error_win32.h"

namespace korvel::ports::win32 {
namespace {

constexpr wchar_t kLibraryName[] = L"FTD2XX.DLL";

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder() {
    const std::wstring folder = platform::ProgramDir().wstring();
    return folder.empty() ? std::wstring() : folder + L"\\";
}

// The folder where the driver's installer puts the library, with a trailing backslash.
std::wstring SystemFolder() {
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return path + L"\\";
}

// A place the library was looked for and what the system said there.
struct Attempt {
    std::wstring path;
    DWORD error = 0;
};

// Beside the program first, then the system folder, where the driver puts
// it. The current folder and PATH are not searched: a stray DLL there must
// not be run in place of the driver's. Each failed try keeps its own error.
HMODULE LoadFromKnownPlaces(std::vector<Attempt>& failed) {
    if (const std::wstring folder = ProgramFolder(); !folder.empty()) {
        if (HMODULE module = ::LoadLibraryExW((folder + kLibraryName).c_str(), nullptr, 0)) return module;
        failed.push_back({folder + kLibraryName, ::GetLastError()});
    }
    if (HMODULE module = ::LoadLibraryExW(kLibraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    failed.push_back({SystemFolder() + kLibraryName, ::GetLastError()});
    return nullptr;
}

bool NotThere(DWORD error) {
    return error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The way round a missing library, with a port that is there to try: an FTDI
// bridge's if one is attached, else the first; none named when there is none.
std::string ComPortsOnly() {
    const std::vector<ComPortName> ports = ListComPorts();
    const auto bridge =
        std::find_if(ports.begin(), ports.end(), [](const ComPortName& p) { return !p.ftdiSerial.empty(); });
    const ComPortName* named = bridge != ports.end() ? &*bridge : ports.empty() ? nullptr : &ports.front();
    return named ? "Платы видны только как COM-порты (--port " + named->name + "); "
                 : std::string("Платы видны только как COM-порты; ");
}

// Why no library was loaded: a copy that is there but cannot be used speaks
// louder than a place where there is none.
std::string LoadFailure(const std::vector<Attempt>& failed) {
    const auto found = std::find_if(failed.begin(), failed.end(), [](const Attempt& a) { return !NotThere(a.error); });
    if (found == failed.end())
        return std::string("Драйвер FTDI не установлен: библиотека FTD2XX.DLL не найдена. ") + ComPortsOnly() +
               "установите драйвер FTDI (CDM) с сайта ftdichip.com.";
    const std::string path = platform::Utf8(found->path);
    if (found->error == ERROR_BAD_EXE_FORMAT)
        return "Библиотека " + path + " найдена, но не той разрядности (нужна " + std::to_string(sizeof(void*) * 8) +
               "-битная). " + ComPortsOnly() +
               "установите драйвер FTDI (CDM) с сайта ftdichip.com или уберите эту копию.";
    return "Библиотека " + path + " не загружается: " + SystemMessage(found->error) + ". " + ComPortsOnly() +
           "переустановите драйвер FTDI (CDM) с сайта ftdichip.com.";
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
        std::vector<Attempt> failed;
        HMODULE module = LoadFromKnownPlaces(failed);
        if (!module) return {nullptr, LoadFailure(failed)};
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
        Find(module, "FT_GetLatencyTimer", f.GetLatencyTimer);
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
