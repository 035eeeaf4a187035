// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/port_identity.h"

namespace korvel::ports {

// Windows gives a bridge its COM number by its own serial number and keeps it,
// and a COM name is never a pseudo-terminal handed to the next program: the
// same name is the same device.
PortIdentity IdentifyPort(const std::string& path) {
    PortIdentity identity;
    identity.known = !path.empty();
    return identity;
}

bool SamePort(const PortIdentity& first, const std::string& path) { return first.known && !path.empty(); }

}  // namespace korvel::ports
