// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/port_backends.h"
#include "ports/posix/serial_backend.h"

namespace korvel::ports {

// Each call makes a fresh list holding one backend, the real serial ports.
std::vector<std::shared_ptr<device::Backend>> LocalPortBackends() { return {posix::MakeSerialBackend()}; }

}  // namespace korvel::ports
