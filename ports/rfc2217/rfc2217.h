// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Boards on other machines: a serial port behind a network server that speaks
// the telnet com-port control option (RFC 2217), such as ser2net. Opened by
// path, "rfc2217://HOST:PORT"; never listed.
#include <memory>
#include <optional>
#include <string>

#include "device/backend.h"

namespace korvel::ports::rfc2217 {

using device::Backend;

struct NetworkAddress {
    std::string host;
    std::string port;
};

// HOST:PORT after the scheme ([v6-address]:PORT too); nothing when `path` is
// not such an address.
std::optional<NetworkAddress> ParseRfc2217Path(const std::string& path);

std::shared_ptr<Backend> MakeRfc2217Backend();

}  // namespace korvel::ports::rfc2217
