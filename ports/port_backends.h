// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The backends that reach real ports, installed alike by the window and the
// CLI: network ports first (they answer only to their own scheme), then the
// system's local ports.
#include <memory>
#include <vector>

#include "device/backend.h"

namespace korvel::ports {

// Installs every port backend once, however often it is called.
void InstallPortBackends();

// This system's local port backends, in the order they are asked.
std::vector<std::shared_ptr<device::Backend>> LocalPortBackends();

}  // namespace korvel::ports
