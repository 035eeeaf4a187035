// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/com_port_list.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/win32/wide.h"

namespace korvel::ports::win32 {
namespace {

// An opened registry key, closed on scope exit.
class Key {
public:
    Key(HKEY parent, const std::wstring& path) {
        if (::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

    std::vector<std::wstring> SubKeys() const {
        std::vector<std::wstring> names;
        for (DWORD i = 0; key_; ++i) {
            wchar_t name[256];
            DWORD length = 256;
            if (::RegEnumKeyExW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }

    std::wstring Text(const wchar_t* value) const {
        wchar_t data[512] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (!key_ ||
            ::RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        return std::wstring(data, wcsnlen(data, size / sizeof(wchar_t)));
    }

private:
    HKEY key_ = nullptr;
};

unsigned PortNumber(const std::string& name) {
    return name.size() > 3 ? static_cast<unsigned>(std::strtoul(name.c_str() + 3, nullptr, 10)) : 0;
}

uint32_t HexAfter(const std::wstring& text, const wchar_t* tag) {
    const auto at = text.find(tag);
    return at == std::wstring::npos ? 0 : static_cast<uint32_t>(std::wcstoul(text.c_str() + at + 4, nullptr, 16));
}

// The FTDIBUS driver names each bridge's device "VID_0403+PID_6001+A50285BIA"
// (the USB serial number and the channel's letter) and keeps its port's name
// under "0000\Device Parameters". D2XX gives a single-channel bridge's serial
// without the letter, a channel of a multi-channel one's with it.
struct FtdiPort {
    std::string serial;
    uint32_t id = 0;
    std::wstring friendlyName;
};

std::map<std::string, FtdiPort> FtdiPortsByName() {
    std::map<std::string, FtdiPort> ports;
    const Key bus(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS");
    for (const std::wstring& device : bus.SubKeys()) {
        const auto second = device.find(L'+', device.find(L'+') + 1);
        if (device.find(L'+') == std::wstring::npos || second == std::wstring::npos) continue;
        FtdiPort port;
        port.id = HexAfter(device, L"VID_") << 16 | HexAfter(device, L"PID_");
        std::string serial = platform::Utf8(device.substr(second + 1));
        const uint16_t product = port.id & 0xFFFF;
        const bool singleChannel = product == 0x6001 || product == 0x6014 || product == 0x6015;
        if (singleChannel && serial.size() > 1 && serial.back() == 'A') serial.pop_back();
        port.serial = serial;
        const Key instances(bus.get(), device);
        for (const std::wstring& instance : instances.SubKeys()) {
            const Key parameters(instances.get(), instance + L"\\Device Parameters");
            const std::string name = platform::Utf8(parameters.Text(L"PortName"));
            if (name.empty()) continue;
            const Key described(instances.get(), instance);
            port.friendlyName = described.Text(L"FriendlyName");
            ports[name] = port;
        }
    }
    return ports;
}

}  // namespace

std::string ComPortOf(const std::string& text) {
    std::string name = text;
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return {};
    if (!std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c); })) return {};
    return PortNumber(name) > 0 ? name : std::string();
}

std::vector<ComPortName> ListComPorts() {
    std::vector<ComPortName> ports;
    const Key map(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
    if (!map) return ports;
    const auto ftdi = FtdiPortsByName();
    for (DWORD i = 0;; ++i) {
        wchar_t value[256];
        DWORD valueLength = 256;
        wchar_t data[64] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result =
            ::RegEnumValueW(map.get(), i, value, &valueLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        ComPortName port;
        port.name = ComPortOf(platform::Utf8(std::wstring(data, wcsnlen(data, size / sizeof(wchar_t)))));
        if (port.name.empty()) continue;
        if (const auto it = ftdi.find(port.name); it != ftdi.end()) {
            port.ftdiSerial = it->second.serial;
            port.id = it->second.id;
            port.friendlyName = platform::Utf8(it->second.friendlyName);
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const ComPortName& a, const ComPortName& b) { return PortNumber(a.name) < PortNumber(b.name); });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const ComPortName& a, const ComPortName& b) { return a.name == b.name; }),
                ports.end());
    return ports;
}

}  // namespace korvel::ports::win32
