// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where this program keeps the user's own data between runs.
#include <string>

namespace korvel::platform {

// The folder (UTF-8; not made here): $XDG_DATA_HOME/korvel, else
// ~/.local/share/korvel on Linux; %LOCALAPPDATA%\Korvel on Windows. Empty
// when the system names none.
std::string UserDataFolder();

}  // namespace korvel::platform
