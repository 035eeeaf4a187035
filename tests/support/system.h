// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests need to know about the system they run on, for the few cases
// that are about one system's own behaviour.
#ifdef _WIN32

namespace korvel::test_support {
inline constexpr bool kOnWindows = true;
inline bool IsSuperuser() { return false; }
}  // namespace korvel::test_support

#else

#include <unistd.h>

namespace korvel::test_support {
inline constexpr bool kOnWindows = false;
inline bool IsSuperuser() { return ::geteuid() == 0; }
}  // namespace korvel::test_support

#endif
