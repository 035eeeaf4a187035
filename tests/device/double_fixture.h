// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One installed double backend with one FT232R-like device on it.
#include <gtest/gtest.h>

#include <memory>

#include "device/Ftdevice.h"
#include "device/registry.h"
#include "tests/support/double_backend.h"

namespace korvel::device::testing {

class DoubleFixture : public ::testing::Test {
protected:
    static constexpr const char* kSerial = "A50285BI";

    std::unique_ptr<FT_Device> OpenBoard() {
        FTDEV_STATUS status = 0;
        std::unique_ptr<FT_Device> device(FT_Device::Create(kSerial, &status));
        EXPECT_NE(device, nullptr) << FT_StatusName(status);
        board->ClearCalls();
        return device;
    }

    std::shared_ptr<DoubleBackend> backend = std::make_shared<DoubleBackend>();
    ScopedBackend installed{backend};
    std::shared_ptr<DoubleDevice> board = backend->AddDevice(kSerial, "FT232R USB UART");
};

}  // namespace korvel::device::testing
