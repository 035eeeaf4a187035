// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 (the logic's text) to and from UTF-16 (the system's).
#include "platform/win32/wide.h"

namespace korvel::app::win32 {

using platform::Utf8;
using platform::Wide;

}  // namespace korvel::app::win32
