// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder.h"

#include <cstdlib>

#include "platform/win32/wide.h"

namespace korvel::platform {

std::string UserDataFolder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return {};
    return Utf8(local) + "\\Korvel";
}

}  // namespace korvel::platform
