// SPDX-License-Identifier: GPL-3.0-or-later
// Without FTD2XX.DLL (no FTDI driver): nothing listed, nothing opened, and
// the user told once why. This program's folder has no copy of the library.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/registry.h"
#include "ports/win32/d2xx_backend.h"
#include "ports/win32/d2xx_library.h"

namespace korvel::ports::win32 {
namespace {

TEST(NoFtd2xx, ListsNothingOpensNothingAndSaysOnceThatTheDriverIsMissing) {
    EXPECT_EQ(D2xxLibrary::Get(), nullptr);
    const device::ScopedBackend installed(MakeD2xxBackend());
    const auto& backend = installed.backend();
    std::vector<device::DeviceEntry> entries(1);
    EXPECT_EQ(backend->List(entries), FT_OK);
    EXPECT_TRUE(entries.empty());
    std::unique_ptr<device::Port> port;
    EXPECT_EQ(backend->Open("A50285BI", false, port), FT_DEVICE_NOT_FOUND);
    EXPECT_FALSE(port);

    const std::vector<std::string> notices = device::TakeBackendNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Драйвер FTDI не установлен: библиотека FTD2XX.DLL не найдена."), std::string::npos)
        << notices[0];
    EXPECT_EQ(device::TakeBackendNotices(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvel::ports::win32
