// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A headless window over the scripted device double, which lists whatever
// boards a test adds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/headless/headless_window.h"
#include "device/registry.h"
#include "tests/support/double_backend.h"
#include "text/cp1251.h"

namespace korvel::app::testing {

using korvel::device::testing::DoubleBackend;
using korvel::device::testing::DoubleDevice;
using korvel::device::testing::Op;

class WindowWithBoards : public ::testing::Test {
protected:
    std::shared_ptr<DoubleBackend> backend = std::make_shared<DoubleBackend>();
    korvel::device::ScopedBackend installed{backend};
    HeadlessWindow window;
    HeadlessUi& ui = window.Ui();

    // The board's description comes from the device as Windows-1251 bytes.
    std::shared_ptr<DoubleDevice> AddBoard(const std::string& serial, const std::string& utf8Description) {
        return backend->AddDevice(serial, korvel::text::Utf8ToCp1251(utf8Description));
    }
};

}  // namespace korvel::app::testing
