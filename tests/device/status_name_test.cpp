#include <gtest/gtest.h>

#include "Ftdevice.h"

namespace {

struct NameCase {
    FTDEV_STATUS status;
    const char* name;
};

TEST(StatusName, NamesEveryRangeOfStatusWords)
{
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
    for (const auto& c : cases)
        EXPECT_STREQ(FT_StatusName(c.status), c.name) << "status 0x" << std::hex << c.status;
}

}  // namespace
