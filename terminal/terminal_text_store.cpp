// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_text_store.h"

#include <algorithm>

namespace korvel::terminal {

void TextStore::Append(std::u16string_view text) {
    while (!text.empty()) {
        const std::int64_t used = length_ & (kChunkSize - 1);
        if (used == 0 && length_ == static_cast<std::int64_t>(chunks_.size()) * kChunkSize)
            chunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kChunkSize));
        const auto n =
            static_cast<size_t>(std::min<std::int64_t>(kChunkSize - used, static_cast<std::int64_t>(text.size())));
        std::copy_n(text.data(), n, chunks_.back().get() + used);
        length_ += static_cast<std::int64_t>(n);
        text.remove_prefix(n);
    }
}

void TextStore::Clear() {
    chunks_.clear();
    length_ = 0;
}

void TextStore::CopyRange(std::int64_t pos, std::int64_t count, std::u16string& out) const {
    out.clear();
    pos = std::clamp<std::int64_t>(pos, 0, length_);
    count = std::clamp<std::int64_t>(count, 0, length_ - pos);
    out.resize(static_cast<size_t>(count));
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t at = pos + done;
        const std::int64_t offset = at & (kChunkSize - 1);
        const std::int64_t n = std::min(count - done, kChunkSize - offset);
        std::copy_n(chunks_[static_cast<size_t>(at >> kChunkBits)].get() + offset, n, out.data() + done);
        done += n;
    }
}

}  // namespace korvel::terminal
