/*
 * Sends events through the channel and remembers which of them still wait, so that a newer state
 * can overwrite a waiting one. waiting_ lists the sent events and latest_ points to those that may
 * be replaced; each number in latest_ also stands in waiting_, but not the reverse.
 */
#include "room_client/latest_state.h"

#include <algorithm>
#include <iterator>

namespace room_client {

void LatestState::forget_taken(uint64_t taken) {
    while (!waiting_.empty() && waiting_.front().number < taken) {
        const Waiting& gone = waiting_.front();
        // A later event of the same key may have taken over the entry, which then must stay.
        if (const auto latest = latest_.find(gone.key); latest != latest_.end() && latest->second == gone.number)
            latest_.erase(latest);
        if (gone.fast) {
            --fast_waiting_;
            fast_bytes_ -= gone.bytes;
        }
        waiting_.pop_front();
    }
}

void LatestState::put(EventSender& events, Key key, RoomEvent event, size_t bytes, bool fast, bool replace) {
    forget_taken(events.backlog().taken);
    if (replace)
        if (const auto latest = latest_.find(key); latest != latest_.end()) {
            const auto older = std::ranges::lower_bound(waiting_, latest->second, {}, &Waiting::number);
            // If this returns false, the event goes to the back instead, which needs the callback
            // not to have moved it out.
            if (events.amend(latest->second, bytes, [&](RoomEvent& waiting) { waiting = std::move(event); })) {
                if (fast) fast_bytes_ = fast_bytes_ - older->bytes + bytes;
                older->bytes = bytes;
                return;
            }
        }
    const std::optional<uint64_t> number = events.send_numbered(std::move(event), bytes);
    if (!number) return;
    waiting_.push_back({*number, bytes, key, fast});
    latest_.insert_or_assign(std::move(key), *number);
    if (fast) {
        ++fast_waiting_;
        fast_bytes_ += bytes;
    }
}

void LatestState::put_fast(EventSender& events, ServerFrame::Fast fast, size_t bytes) {
    Key key{fast.room, true, fast.from, fast.kind};
    forget_taken(events.backlog().taken);
    // At 255 waiting messages within the byte limit a new one is still added; at 256 it replaces,
    // unless its key has none waiting.
    const bool flooded = fast_waiting_ >= max_waiting_fast || fast_bytes_ + bytes > max_waiting_fast_bytes;
    put(events, std::move(key), {std::move(fast)}, bytes, true, flooded);
}

void LatestState::put_joined(EventSender& events, RoomEvent::Joined joined, size_t bytes) {
    seal(joined.room.id, false);
    Key key{joined.room.id, false, std::nullopt, ""};
    put(events, std::move(key), {std::move(joined)}, bytes, false, true);
}

void LatestState::seal(const std::string& room, bool joined_too) {
    // This key sorts before all others of the room, as false, nullopt and "" come first, so the
    // room's keys follow in one run.
    for (auto latest = latest_.lower_bound(Key{room, false, std::nullopt, ""});
         latest != latest_.end() && std::get<0>(latest->first) == room;)
        latest = std::get<1>(latest->first) || joined_too ? latest_.erase(latest) : std::next(latest);
}

}  // namespace room_client
