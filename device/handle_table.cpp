// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/handle_table.h"

namespace korvel::device {

FT_HANDLE HandleTable::Insert(std::unique_ptr<Port> port) {
    auto slot = std::make_shared<Slot>();
    slot->port = std::move(port);
    std::lock_guard lock(mutex_);
    const std::uintptr_t token = next_++;
    slots_.emplace(token, std::move(slot));
    return reinterpret_cast<FT_HANDLE>(token);
}

bool HandleTable::Remove(FT_HANDLE handle) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        const auto it = slots_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == slots_.end()) return false;
        slot = std::move(it->second);
        slots_.erase(it);
    }
    // Waits for a call in progress, so the device is released when this returns.
    std::lock_guard lock(slot->mutex);
    slot->port.reset();
    return true;
}

std::size_t HandleTable::Size() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::shared_ptr<HandleTable::Slot> HandleTable::Find(FT_HANDLE handle) const {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == slots_.end() ? nullptr : it->second;
}

}  // namespace korvel::device
