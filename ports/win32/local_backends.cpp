// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/port_backends.h"
#include "ports/win32/com_backend.h"
#include "ports/win32/d2xx_backend.h"

namespace korvel::ports {

// The vendor's library first: a bridge that it lists is not listed again by
// its COM port.
std::vector<std::shared_ptr<device::Backend>> LocalPortBackends() {
    auto d2xx = win32::MakeD2xxBackend();
    return {d2xx, win32::MakeComBackend(d2xx)};
}

}  // namespace korvel::ports
