#pragma once
// The entries of an insertion-ordered map that leaves a removed entry in its place (a
// tombstone) until enough of them pile up to close the gaps at once: removing one is then a
// constant cost, where shifting the entries after it cost the map's size. This range walks
// the buffer in order and steps over the tombstones; `Live` says which entries hold a key.
#include <cstddef>
#include <iterator>

namespace rune {

template <typename Entry, bool (*Live)(const Entry&)>
class LiveEntries {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;
        iterator() = default;
        iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { skip(); }
        const Entry& operator*() const { return *at_; }
        const Entry* operator->() const { return at_; }
        iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        void skip() {
            while (at_ != end_ && !Live(*at_)) ++at_;
        }
        const Entry* at_ = nullptr;
        const Entry* end_ = nullptr;
    };

    LiveEntries() = default;
    // The `slots` entries from `first`, of which `live` hold a key.
    LiveEntries(const Entry* first, size_t slots, size_t live) : first_(first), end_(first + slots), live_(live) {}
    iterator begin() const { return {first_, end_}; }
    iterator end() const { return {end_, end_}; }
    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }

private:
    const Entry* first_ = nullptr;
    const Entry* end_ = nullptr;
    size_t live_ = 0;
};

}  // namespace rune
