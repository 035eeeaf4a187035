// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/rfc2217/rfc2217.h"
#include "ports/rfc2217/rfc2217_port.h"

#include <cerrno>

namespace korvel::ports::rfc2217 {

using device::DeviceEntry;
using device::kRfc2217Scheme;
using device::MakeOsError;
using device::Port;
using device::RecordOpenError;

namespace {

// Takes a network path apart into host and port and hands both to the port class for opening.
// Since listing finds nothing, a path is the one way in: a serial number or another scheme is
// answered as not found, with no error recorded. A path with the scheme but no usable address is
// refused with a recorded one.
class Rfc2217Backend final : public Backend {
public:
    FT_STATUS List(std::vector<DeviceEntry>& out) override {
        out.clear();  // a network port cannot be found by looking
        return FT_OK;
    }

    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) override {
        if (!byPath || key.rfind(kRfc2217Scheme, 0) != 0) return FT_DEVICE_NOT_FOUND;
        const auto address = ParseRfc2217Path(key);
        if (!address) {
            // A network port without a usable port number is the user's to mend.
            RecordOpenError(MakeOsError(key, EDESTADDRREQ));
            return FT_DEVICE_NOT_OPENED;
        }
        return Rfc2217Port::Open(*address, key, port);
    }
};

}  // namespace

std::optional<NetworkAddress> ParseRfc2217Path(const std::string& path) {
    const std::string scheme = kRfc2217Scheme;
    if (path.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = path.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    NetworkAddress address;
    size_t colon;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        // The npos test comes first, as npos + 1 would wrap round to 0 and pass the bound.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
        address.host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        // The last colon splits, so an unbracketed ::1:4000 still gives host ::1.
        colon = rest.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        address.host = rest.substr(0, colon);
    }
    address.port = rest.substr(colon + 1);
    if (address.host.empty() || address.port.empty() ||
        address.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return address;
}

std::shared_ptr<Backend> MakeRfc2217Backend() { return std::make_shared<Rfc2217Backend>(); }

}  // namespace korvel::ports::rfc2217
