// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <iterator>

#include "device/Ftdevice.h"
#include "device/d2xx.h"

namespace {

constexpr const char* kD2xxNames[] = {
#define KORVEL_STATUS_NAME(name) #name,
    KORVEL_D2XX_STATUSES(KORVEL_STATUS_NAME)
#undef KORVEL_STATUS_NAME
};

// The system's own statuses carry bit 31; their table is indexed by the rest.
constexpr FTDEV_STATUS kOwnBit = 0x80000000u;
constexpr const char* kOwnNames[] = {
    "FTDEV_ERROR_TIMEOUT",
};

}  // namespace

const char* FT_StatusName(FTDEV_STATUS status) {
    if (status & kOwnBit) {
        const FTDEV_STATUS index = status & ~kOwnBit;
        return index < std::size(kOwnNames) ? kOwnNames[index] : "FTDEV_UNKNOWN";
    }
    return status < std::size(kD2xxNames) ? kD2xxNames[status] : "FT_UNKNOWN";
}

std::string FT_StatusLine(const char* what, FTDEV_STATUS status) {
    return std::string(what) + " (status=" + std::to_string(static_cast<int32_t>(status)) +
           "): " + FT_StatusName(status) + ".";
}
