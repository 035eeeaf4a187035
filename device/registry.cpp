// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/registry.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

namespace korvel::device {
namespace {

std::mutex& BackendsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<Backend>>& Backends() {
    static std::vector<std::shared_ptr<Backend>> backends;
    return backends;
}

}  // namespace

void InstallBackend(std::shared_ptr<Backend> backend) {
    if (!backend) return;
    std::lock_guard lock(BackendsMutex());
    auto& backends = Backends();
    if (std::find(backends.begin(), backends.end(), backend) == backends.end()) backends.push_back(std::move(backend));
}

void RemoveBackend(const std::shared_ptr<Backend>& backend) {
    std::lock_guard lock(BackendsMutex());
    auto& backends = Backends();
    backends.erase(std::remove(backends.begin(), backends.end(), backend), backends.end());
}

std::vector<std::shared_ptr<Backend>> InstalledBackends() {
    std::lock_guard lock(BackendsMutex());
    return Backends();
}

ScopedBackend::ScopedBackend(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {
    InstallBackend(backend_);
}

ScopedBackend::~ScopedBackend() { RemoveBackend(backend_); }

FT_STATUS ListDevicesWithPaths(std::vector<DeviceEntry>& out) {
    out.clear();
    // Backends are asked without the lock held: listing real ports takes time.
    for (const auto& backend : InstalledBackends()) {
        std::vector<DeviceEntry> entries;
        const FT_STATUS status = backend->List(entries);
        if (status != FT_OK) {
            out.clear();
            return status;
        }
        out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    return FT_OK;
}

std::vector<std::string> TakeBackendNotices() {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::vector<std::string> notices;
    for (const auto& backend : InstalledBackends()) {
        std::string notice = backend->Notice();
        std::lock_guard lock(mutex);
        if (!notice.empty() && told.insert(notice).second) notices.push_back(std::move(notice));
    }
    return notices;
}

}  // namespace korvel::device
