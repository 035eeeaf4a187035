// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_owner.h"

namespace korvel::platform {

// Windows tells no other program's handles to a port, and ports have no group.
std::string PortHolder(const std::string&) { return {}; }

std::string PortGroup(const std::string&) { return {}; }

}  // namespace korvel::platform
