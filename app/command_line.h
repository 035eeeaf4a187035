// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's command line, judged before any window (or display) is needed.
#include <string>

namespace korvel::app {

enum class Launch { Window, Help, Version, UsageError };

struct LaunchChoice {
    Launch launch = Launch::Window;
    std::string error;  // for UsageError: one line
};

// The Qt window also takes Qt's own options; the Win32 window takes none.
enum class WindowToolkit { Qt, Win32 };

// --help, --version, the virtual board's options and, for Qt, the options Qt
// itself takes; anything else is a usage error.
LaunchChoice ChooseLaunch(int argc, const char* const* argv, WindowToolkit toolkit = WindowToolkit::Qt);

std::string WindowHelp(WindowToolkit toolkit);

}  // namespace korvel::app
