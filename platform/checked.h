// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For platform/'s own files: the C runtime's file calls, on either system,
// leave their reason in errno; the callers get it in their error instead.
#include <cerrno>

#include "platform/file.h"

namespace korvel::platform {

// The call's result as it is, with errno in `error` when it failed.
template <typename Count>
Count Checked(Count result, FileError& error) {
    if (result < 0) error.code = errno;
    return result;
}

}  // namespace korvel::platform
