// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder.h"

#include <cstdlib>

namespace korvel::platform {

std::string UserDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/korvel";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/korvel";
    return {};
}

}  // namespace korvel::platform
