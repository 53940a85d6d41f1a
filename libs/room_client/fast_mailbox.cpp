/*
 * Keeps a list in arrival order and a map from key to list node in step under one mutex; a
 * replaced message rejoins at the newest end.
 */
#include "room_client/fast_mailbox.h"

#include <iterator>

namespace room_client {
namespace {

auto key_of(const ServerFrame::Fast& fast) { return std::tie(fast.room, fast.from, fast.kind); }

}  // namespace

FastMailbox::Waiting FastMailbox::remove(std::list<Waiting>::iterator waiting) {
    // Must come before the move below: the lookup key is references into this very message.
    by_key_.erase(by_key_.find(key_of(waiting->fast)));
    bytes_ -= waiting->bytes;
    Waiting out = std::move(*waiting);
    waiting_.erase(waiting);
    return out;
}

void FastMailbox::put(ServerFrame::Fast fast, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (const auto older = by_key_.find(key_of(fast)); older != by_key_.end()) remove(older->second);
    Key key{fast.room, fast.from, fast.kind};
    waiting_.push_back({std::move(fast), bytes});
    bytes_ += bytes;
    by_key_.emplace(std::move(key), std::prev(waiting_.end()));
    // A 20 MiB frame drops every older one, then stays, as the size is 1.
    while (waiting_.size() > 1 && (waiting_.size() > max_waiting_fast || bytes_ > max_waiting_fast_bytes))
        remove(waiting_.begin());
}

std::optional<ServerFrame::Fast> FastMailbox::take_newest() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    return remove(std::prev(waiting_.end())).fast;
}

}  // namespace room_client
