#pragma once
// Positions of a map's entries by their keys' hashes: open addressing with linear probing in
// one array of 32-bit positions, at most half full, one pointer wide while it has none. The map
// keeps the entries, their hashes or keys, and says which of them matches.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace rune {

class PositionIndex {
public:
    PositionIndex() = default;
    PositionIndex(PositionIndex&& o) noexcept : slots_(std::exchange(o.slots_, nullptr)) {}
    PositionIndex& operator=(PositionIndex&& o) noexcept {
        std::swap(slots_, o.slots_);
        return *this;
    }
    ~PositionIndex() { delete[] slots_; }

    bool built() const { return slots_ != nullptr; }
    // Room for `entries` positions, all of them free; allocated before the old array goes, so
    // a failed allocation leaves the index as it was.
    void reset(size_t entries) {
        allocate(entries);
        clear();
    }
    // The room of reset, its slots left as they come until clear: for a map that finds its
    // entries without the index until it needs one, so that what it holds is what it counts.
    void allocate(size_t entries) {
        size_t slots = std::bit_ceil(std::max<size_t>(entries, 4) * 2);
        auto* fresh = new uint32_t[slots + 1];
        fresh[0] = static_cast<uint32_t>(slots - 1);
        delete[] std::exchange(slots_, fresh);
    }
    void drop() { delete[] std::exchange(slots_, nullptr); }
    // Every slot free again, in the array it has.
    void clear() { std::fill_n(slots_ + 1, slots(), kFree); }
    size_t slots() const { return slots_ ? size_t(slots_[0]) + 1 : 0; }
    // Bytes the array holds, for the memory limit.
    size_t bytes() const { return slots_ ? (slots() + 1) * sizeof(uint32_t) : 0; }

    // Adds a position; the caller keeps the index at most half full (reset for the capacity).
    void add(size_t hash, uint32_t position) {
        size_t mask = slots_[0];
        size_t h = hash & mask;
        while (slots_[1 + h] != kFree) h = (h + 1) & mask;
        slots_[1 + h] = position;
    }
    // The first position with this hash for which `matches(position)` holds, or -1.
    template <typename Matches>
    int64_t find(size_t hash, Matches matches) const {
        size_t mask = slots_[0];
        for (size_t h = hash & mask;; h = (h + 1) & mask) {
            uint32_t p = slots_[1 + h];
            if (p == kFree) return -1;
            if (matches(p)) return p;
        }
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    uint32_t* slots_ = nullptr;  // [mask, slots...]
};

}  // namespace rune
