// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/os_error.h"

#include <cerrno>
#include <cstring>

#include "device/cause_table.h"
#include "platform/port_owner.h"

namespace korvel::device {
namespace {

thread_local OsError lastOpenError;

}  // namespace

OsError LastOpenError() { return lastOpenError; }

void RecordOpenError(OsError error) { lastOpenError = std::move(error); }

OsError MakeOsError(const std::string& path, int code, std::string text) {
    OsError error;
    error.Errno = code;
    error.Path = path;
    error.Text = text.empty() && code ? std::strerror(code) : std::move(text);
    if (code == EBUSY) error.Holder = platform::PortHolder(path);
    if (code == EACCES || code == EPERM) error.Group = platform::PortGroup(path);
    return error;
}

std::string CauseLine(const OsError& error) {
    if (error.Empty()) return {};
    const CauseRow* row = FindCause(error);
    return row != nullptr ? FillCause(*row, error) : std::string();
}

}  // namespace korvel::device
