// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_hold.h"

#include <cstdlib>
#include <utility>

#include <windows.h>

#include "platform/win32/wide.h"

namespace korvel::platform {
namespace {

HANDLE AsHandle(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

std::string ReadHolder(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char text[256];
    DWORD got = 0;
    const BOOL read = ::ReadFile(file, text, sizeof text, &got, nullptr);
    ::CloseHandle(file);
    if (!read) return {};
    std::string holder(text, got);
    if (const size_t end = holder.find('\n'); end != std::string::npos) holder.resize(end);
    return holder;
}

}  // namespace

FileHold::Outcome FileHold::Take(const std::string& path, std::string* holder) {
    Release();
    const std::wstring wide = Wide(path);
    // Others may read the holder's name but not open it for writing: that
    // is the hold, and the system ends it with the process.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_SHARING_VIOLATION) return Outcome::Failed;
        if (holder) *holder = ReadHolder(wide);
        return Outcome::Busy;
    }
    const std::string name = ThisProgram() + "\r\n";
    DWORD written = 0;
    ::SetEndOfFile(file);
    ::WriteFile(file, name.data(), static_cast<DWORD>(name.size()), &written, nullptr);
    handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(file));
    return Outcome::Held;
}

void FileHold::Release() {
    if (handle_ == kNone) return;
    HANDLE file = AsHandle(std::exchange(handle_, kNone));
    // No name is left behind to be shown for a program that let go.
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
}

std::string ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    if (const size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    return Utf8(name) + " (PID " + std::to_string(::GetCurrentProcessId()) + ")";
}

}  // namespace korvel::platform
