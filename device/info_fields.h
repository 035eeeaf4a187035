// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the D2XX calls' raw results become FT_DeviceInfo fields; shared by
// FT_Device::UpdateInfo and EnumerateDevices. Private to device/.
#include <cstring>
#include <string>

#include "device/Ftdevice.h"
#include "device/d2xx.h"

namespace korvel::device {

// A D2XX text buffer up to its first zero byte, or all of it when it has none.
inline std::string TextOf(const char (&buffer)[FT_TEXT_BUFFER_SIZE]) {
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The 32-bit identifier: vendor id in the high half, product id in the low.
inline void SetIdentifier(FT_DeviceInfo& info, uint32_t id) {
    info.ProductId = static_cast<uint16_t>(id & 0xFFFF);
    info.VendorId = static_cast<uint16_t>(id >> 16);
}

}  // namespace korvel::device
