// SPDX-License-Identifier: GPL-3.0-or-later
// The same on every system; taking and letting go are each system's own.
#include "platform/file_hold.h"

#include <utility>

namespace korvel::platform {

FileHold::~FileHold() { Release(); }

FileHold::FileHold(FileHold&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

}  // namespace korvel::platform
