// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <iterator>

#include "device/Ftdevice.h"

namespace {

struct NameCase {
    FTDEV_STATUS status;
    const char* name;
};

TEST(StatusName, NamesEveryD2xxStatusInItsNumber) {
    // D2XX's own numbering of its status words.
    const char* const names[] = {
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
    for (FTDEV_STATUS status = 0; status < std::size(names); ++status)
        EXPECT_STREQ(FT_StatusName(status), names[status]) << "status " << status;
}

TEST(StatusName, NamesEveryRangeOfStatusWords) {
    const NameCase cases[] = {
        {0, "FT_OK"},
        {1, "FT_INVALID_HANDLE"},
        {2, "FT_DEVICE_NOT_FOUND"},
        {4, "FT_IO_ERROR"},
        {7, "FT_INVALID_BAUD_RATE"},
        {10, "FT_FAILED_TO_WRITE_DEVICE"},
        {17, "FT_NOT_SUPPORTED"},
        {18, "FT_OTHER_ERROR"},
        {19, "FT_UNKNOWN"},
        {0x7FFFFFFF, "FT_UNKNOWN"},
        {0x80000000, "FTDEV_ERROR_TIMEOUT"},
        {0x80000001, "FTDEV_UNKNOWN"},
        {0x80000012, "FTDEV_UNKNOWN"},
        {0xFFFFFFFF, "FTDEV_UNKNOWN"},
    };
    for (const auto& c : cases) EXPECT_STREQ(FT_StatusName(c.status), c.name) << "status 0x" << std::hex << c.status;
}

}  // namespace
