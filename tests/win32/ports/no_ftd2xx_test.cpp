// SPDX-License-Identifier: GPL-3.0-or-later
// Without FTD2XX.DLL (no FTDI driver): nothing listed, nothing opened, and
// the user told once why. This program's folder has no copy of the library.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/registry.h"
#include "ports/port_backends.h"
#include "ports/win32/d2xx_backend.h"
#include "ports/win32/d2xx_library.h"

namespace korvel::ports::win32 {
namespace {

TEST(NoFtd2xx, ListsNothingOpensNothingAndSaysOnceThatTheDriverIsMissing) {
    EXPECT_EQ(D2xxLibrary::Get(), nullptr);
    auto backend = MakeD2xxBackend();
    std::vector<device::DeviceEntry> entries(1);
    EXPECT_EQ(backend->List(entries), FT_OK);
    EXPECT_TRUE(entries.empty());
    std::unique_ptr<device::Port> port;
    EXPECT_EQ(backend->Open("A50285BI", false, port), FT_DEVICE_NOT_FOUND);
    EXPECT_FALSE(port);

    const std::string notice = TakePortsNotice();
    EXPECT_NE(notice.find("Драйвер FTDI не установлен"), std::string::npos) << notice;
    EXPECT_NE(notice.find("FTD2XX.DLL"), std::string::npos) << notice;
    EXPECT_EQ(TakePortsNotice(), "");
}

}  // namespace
}  // namespace korvel::ports::win32
