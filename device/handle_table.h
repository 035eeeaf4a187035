// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ports that FT_OpenEx has handed out, behind opaque tokens. A token is
// never reused, so a closed or made-up handle is recognised as such. Calls on
// one port are serialised; calls on different ports run side by side.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "device/backend.h"

namespace korvel::device {

class HandleTable {
public:
    FT_HANDLE Insert(std::unique_ptr<Port> port);
    // Takes the port out and destroys it once a call in progress on it ends.
    // False for an unknown handle.
    bool Remove(FT_HANDLE handle);
    std::size_t Size() const;

    // Runs fn(Port&) on the handle's port; FT_INVALID_HANDLE when there is none.
    template <typename Fn>
    FT_STATUS With(FT_HANDLE handle, Fn&& fn) {
        const std::shared_ptr<Slot> slot = Find(handle);
        if (!slot) return FT_INVALID_HANDLE;
        std::lock_guard lock(slot->mutex);
        if (!slot->port) return FT_INVALID_HANDLE;  // closed while this call waited
        return fn(*slot->port);
    }

private:
    struct Slot {
        std::mutex mutex;
        std::unique_ptr<Port> port;
    };

    std::shared_ptr<Slot> Find(FT_HANDLE handle) const;

    mutable std::mutex mutex_;
    std::map<std::uintptr_t, std::shared_ptr<Slot>> slots_;
    std::uintptr_t next_ = 1;
};

}  // namespace korvel::device
