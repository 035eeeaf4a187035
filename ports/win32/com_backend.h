// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// COM ports through the Win32 serial API. Listing shows the FTDI bridges'
// COM ports that the D2XX backend does not list already (a bridge with only
// the virtual COM port driver, or no FTD2XX.DLL), so that each bridge is
// listed once, D2XX first. Opening takes such a bridge's serial number, or
// any COM port by its name (FT_OPEN_BY_PATH with "COM7" or "\\.\COM7").
#include <memory>
#include <string>
#include <vector>

#include "device/backend.h"

namespace korvel::ports::win32 {

class ComBackend final : public device::Backend {
public:
    // `d2xx` lists the bridges that this backend leaves out; may be null.
    explicit ComBackend(std::shared_ptr<device::Backend> d2xx);

    FT_STATUS List(std::vector<device::DeviceEntry>& out) override;
    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<device::Port>& port) override;

private:
    std::shared_ptr<device::Backend> d2xx_;
};

std::shared_ptr<ComBackend> MakeComBackend(std::shared_ptr<device::Backend> d2xx);

}  // namespace korvel::ports::win32
