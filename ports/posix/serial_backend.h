// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real serial ports. Listing shows the FTDI bridges (USB vendor 0x0403),
// as the vendor's own library would: serial number, USB product string,
// vendor and product ids. Opening takes a listed serial number, or any tty's
// path (FT_OPEN_BY_PATH), a pseudo-terminal included.
#include <filesystem>
#include <memory>

#include "device/backend.h"

namespace korvel::ports::posix {

using device::Backend;
using device::DeviceEntry;
using device::Port;

class SerialBackend final : public Backend {
public:
    // The roots are parameters so that tests can stand in a made-up sysfs.
    explicit SerialBackend(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path devRoot = "/dev");

    FT_STATUS List(std::vector<DeviceEntry>& out) override;
    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) override;

private:
    std::filesystem::path sysfsRoot_;
    std::filesystem::path devRoot_;
};

std::shared_ptr<Backend> MakeSerialBackend();

}  // namespace korvel::ports::posix
