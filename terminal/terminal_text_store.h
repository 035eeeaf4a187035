// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal pane's characters, exactly as appended. Kept in fixed-size
// UTF-16 chunks so an append costs only what it adds (no reallocation and
// copy of everything held so far) and any character is reached in O(1).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::terminal {

class TextStore {
public:
    static constexpr std::int64_t kChunkBits = 16;
    static constexpr std::int64_t kChunkSize = std::int64_t{1} << kChunkBits;

    void Append(std::u16string_view text);
    void Clear();
    std::int64_t Length() const { return length_; }
    char16_t At(std::int64_t pos) const {
        return chunks_[static_cast<size_t>(pos >> kChunkBits)][pos & (kChunkSize - 1)];
    }
    // Copies [pos, pos + count) into `out` (replacing its content); the range is
    // clamped to the text.
    void CopyRange(std::int64_t pos, std::int64_t count, std::u16string& out) const;
    // Calls visit(std::u16string_view) for the whole text, in order, chunk by chunk.
    template <typename Visit>
    void ForEachChunk(Visit&& visit) const {
        for (size_t i = 0; i < chunks_.size(); ++i)
            visit(std::u16string_view(chunks_[i].get(), static_cast<size_t>(ChunkLength(i))));
    }

private:
    std::int64_t ChunkLength(size_t i) const {
        return i + 1 < chunks_.size() ? kChunkSize : length_ - static_cast<std::int64_t>(i) * kChunkSize;
    }

    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    std::int64_t length_ = 0;
};

}  // namespace korvel::terminal
