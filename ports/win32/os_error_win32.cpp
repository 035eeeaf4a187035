// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/os_error_win32.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/win32/wide.h"

namespace korvel::ports::win32 {
namespace {

// The codes of a failed CreateFileW that have a cause of their own; the
// errno chooses its row of the cause table. Any other is an I/O error.
struct OpenFailure {
    DWORD code;
    int errnoCode;
};
constexpr OpenFailure kOpenFailures[] = {
    {ERROR_ACCESS_DENIED, EBUSY},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},  // Wine's word for a tty that another program holds exclusively
    {ERROR_BUSY, EBUSY},
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_DEV_NOT_EXIST, ENOENT},
    {ERROR_DEVICE_NOT_CONNECTED, ENOENT},
    {ERROR_BAD_UNIT, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
};

// An unplugged bridge's virtual COM port fails its pending and later calls
// with one of these, depending on the driver.
constexpr DWORD kDeviceGone[] = {
    ERROR_ACCESS_DENIED,        ERROR_BAD_COMMAND,       ERROR_GEN_FAILURE,
    ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_REMOVED,    ERROR_DEV_NOT_EXIST,
    ERROR_FILE_NOT_FOUND,       ERROR_OPERATION_ABORTED, ERROR_BROKEN_PIPE,
};

}  // namespace

device::OsError OpenError(const std::string& port, unsigned long code) {
    const auto found = std::find_if(std::begin(kOpenFailures), std::end(kOpenFailures),
                                    [code](const OpenFailure& failure) { return failure.code == code; });
    const int errnoCode = found != std::end(kOpenFailures) ? found->errnoCode : EIO;
    return device::MakeOsError(port, errnoCode, SystemMessage(code));
}

bool DeviceGone(unsigned long code) {
    return std::find(std::begin(kDeviceGone), std::end(kDeviceGone), code) != std::end(kDeviceGone);
}

device::OsError PortError(const std::string& port, unsigned long code) {
    if (DeviceGone(code)) {
        device::OsError error;
        error.HungUp = true;
        error.Path = port;
        error.Text = SystemMessage(code);
        return error;
    }
    return device::MakeOsError(port, EIO, SystemMessage(code));
}

std::string SystemMessage(unsigned long code) {
    const std::string words = platform::SystemWords(code);
    return words.empty() ? "ошибка " + std::to_string(code) : words;
}

}  // namespace korvel::ports::win32
