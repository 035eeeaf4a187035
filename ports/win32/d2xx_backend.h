// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FTDI bridges through the vendor's own library, FTD2XX.DLL, when the
// driver brought it: listed with FT_CreateDeviceInfoList and
// FT_GetDeviceInfoDetail, opened by serial number. Without the library the
// backend lists nothing and opens nothing.
#include <memory>
#include <string>
#include <vector>

#include "device/backend.h"

namespace korvel::ports::win32 {

class D2xxBackend final : public device::Backend {
public:
    FT_STATUS List(std::vector<device::DeviceEntry>& out) override;
    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<device::Port>& port) override;
    // That FTD2XX.DLL is missing or unusable, and why.
    std::string Notice() const override;
};

std::shared_ptr<D2xxBackend> MakeD2xxBackend();

}  // namespace korvel::ports::win32
