// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An FTDI bridge's COM port as the driver registers it, written into Wine's
// registry for one test and taken out again.
#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace korvel::ports::win32 {

class RegisteredFtdiPort {
public:
    RegisteredFtdiPort(const std::string& serial, const std::string& port)
        : device_(L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+" + platform::Wide(serial) + L"A"),
          value_(L"\\Device\\KorvelTest" + platform::Wide(port)) {
        Set(device_ + L"\\0000\\Device Parameters", L"PortName", platform::Wide(port));
        Set(device_ + L"\\0000", L"FriendlyName", L"USB Serial Port (" + platform::Wide(port) + L")");
        Set(L"HARDWARE\\DEVICEMAP\\SERIALCOMM", value_.c_str(), platform::Wide(port));
    }
    ~RegisteredFtdiPort() {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, device_.c_str());
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            ::RegDeleteValueW(key, value_.c_str());
            ::RegCloseKey(key);
        }
    }
    RegisteredFtdiPort(const RegisteredFtdiPort&) = delete;
    RegisteredFtdiPort& operator=(const RegisteredFtdiPort&) = delete;

private:
    static void Set(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

    std::wstring device_;
    std::wstring value_;
};

}  // namespace korvel::ports::win32
