// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which backends stand behind the D2XX-shaped calls. Nothing is installed at
// start: the program installs the real serial ports (and, when asked, the
// simulated board); tests install doubles. Safe to call from any thread.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "device/backend.h"

namespace korvel::device {

// Adds a backend after those already installed; its devices are listed after
// theirs and it is asked to open a device after them. Installing the same
// backend twice changes nothing.
void InstallBackend(std::shared_ptr<Backend> backend);

// Takes a backend away. Ports it opened stay open until they are closed.
void RemoveBackend(const std::shared_ptr<Backend>& backend);

// The installed backends, in install order.
std::vector<std::shared_ptr<Backend>> InstalledBackends();

// Installs a backend for the lifetime of the object (for tests and tools).
class ScopedBackend {
public:
    explicit ScopedBackend(std::shared_ptr<Backend> backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

    const std::shared_ptr<Backend>& backend() const { return backend_; }

private:
    std::shared_ptr<Backend> backend_;
};

// Every device of every installed backend, in the order FT_CreateDeviceInfoList
// gives them, with where each lives (FT_DeviceInfo has no place for that).
// Returns the first failing backend's status, with `out` left empty.
FT_STATUS ListDevicesWithPaths(std::vector<DeviceEntry>& out);

// What the installed backends say of themselves (Backend::Notice), a line
// each, every text once per run: empty once said, and where all is well.
std::vector<std::string> TakeBackendNotices();

// How many handles FT_OpenEx has handed out that FT_Close has not taken back.
std::size_t OpenHandleCount();

}  // namespace korvel::device
