// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/os_error_win32.h"

#include <windows.h>

#include <cerrno>

#include "ports/win32/system_message.h"

namespace korvel::ports::win32 {

device::OsError OpenError(const std::string& port, unsigned long code) {
    int errnoCode = EIO;
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:  // Wine's word for a tty that another program holds exclusively
        case ERROR_BUSY: errnoCode = EBUSY; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_UNIT:
        case ERROR_INVALID_NAME: errnoCode = ENOENT; break;
        default: break;
    }
    return device::MakeOsError(port, errnoCode, SystemMessage(code));
}

bool DeviceGone(unsigned long code) {
    // An unplugged bridge's virtual COM port fails its pending and later calls
    // with one of these, depending on the driver.
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_OPERATION_ABORTED:
        case ERROR_BROKEN_PIPE: return true;
        default: return false;
    }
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

}  // namespace korvel::ports::win32
