// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/port_backends.h"

#include <mutex>

#include "device/registry.h"
#include "ports/rfc2217/rfc2217.h"

namespace korvel::ports {

void InstallPortBackends() {
    // Once, however many boards are opened: a second serial backend would list every bridge twice.
    static std::once_flag once;
    std::call_once(once, [] {
        device::InstallBackend(rfc2217::MakeRfc2217Backend());
        for (auto& backend : LocalPortBackends()) device::InstallBackend(std::move(backend));
    });
}

}  // namespace korvel::ports
