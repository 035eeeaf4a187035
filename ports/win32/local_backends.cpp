#include "ports/port_backends.h"

namespace korvel::ports {

// No local port backend yet on Windows: only network ports and the virtual board.
std::vector<std::shared_ptr<device::Backend>> LocalPortBackends() { return {}; }

}  // namespace korvel::ports
