/*
 * Hands out memory by moving an offset through the newest block and opens another block when a
 * request does not fit; make and both copy functions draw on allocate. Blocks stay where they are,
 * so pointers remain valid while more is allocated and when the arena is moved.
 */
#pragma once
// A bump allocator for syntax trees: nodes are trivially destructible, so the whole tree is
// freed at once with its arena.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rune {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&&) = default;
    Arena& operator=(Arena&&) = default;

    void* allocate(size_t size, size_t align) {
        // Rounds the offset up to the alignment, which must be a power of two: 13 with alignment 8
        // gives 20 & ~7, which is 16.
        size_t at = (used_ + align - 1) & ~(align - 1);
        // The check for no blocks also covers an arena whose blocks were moved away, as used_ and
        // capacity_ keep their old values.
        if (blocks_.empty() || at + size > capacity_) {
            // A request above the block size gets a block to fit it; what was left of the previous
            // block stays unused.
            capacity_ = std::max(kBlockSize, size + align);
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(capacity_));
            at = 0;
        }
        used_ = at + size;
        return blocks_.back().get() + at;
    }

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
    }

    template <typename T>
    std::span<T> copy(std::span<const T> items) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (items.empty()) return {};
        T* out = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
        std::memcpy(static_cast<void*>(out), items.data(), sizeof(T) * items.size());
        return {out, items.size()};
    }

    std::string_view copy(std::string_view text) {
        if (text.empty()) return {};
        char* out = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(out, text.data(), text.size());
        return {out, text.size()};
    }

private:
    static constexpr size_t kBlockSize = 64 * 1024;  // below malloc's mmap threshold, so freed trees are reused without page faults
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    size_t used_ = 0;
    size_t capacity_ = 0;
};

}  // namespace rune
