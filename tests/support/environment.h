// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Setting and clearing environment variables, on Linux and on Windows alike.
#include <cstdlib>

namespace korvel::test_support {

inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void ClearEnvironment(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");  // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

}  // namespace korvel::test_support
