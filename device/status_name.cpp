#include <cstdint>
#include <iterator>

#include "Ftdevice.h"

namespace {

constexpr const char* kD2xxNames[] = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
};

// The system's own statuses carry bit 31; their table is indexed by the rest.
constexpr FTDEV_STATUS kOwnBit = 0x80000000u;
constexpr const char* kOwnNames[] = {
    "FTDEV_ERROR_TIMEOUT",
};

}  // namespace

const char* FT_StatusName(FTDEV_STATUS status)
{
    if (status & kOwnBit) {
        const FTDEV_STATUS index = status & ~kOwnBit;
        return index < std::size(kOwnNames) ? kOwnNames[index] : "FTDEV_UNKNOWN";
    }
    return status < std::size(kD2xxNames) ? kD2xxNames[status] : "FT_UNKNOWN";
}

std::string FT_StatusLine(const char* what, FTDEV_STATUS status)
{
    return std::string(what) + " (status=" + std::to_string(static_cast<int32_t>(status)) +
           "): " + FT_StatusName(status) + ".";
}
