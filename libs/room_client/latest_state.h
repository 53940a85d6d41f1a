#pragma once
// The events that carry a latest state, which a newer one of the same kind makes needless: a
// sender's fast data (by room, sender and kind) and a room's `joined`. They go to the app among
// its other events, in arrival order. A `joined` of a room whose last one still waits takes
// that one's place; a fast message does so only while many fast messages wait (a flood), so
// that the app gets the latest data without the flood making it wait. Nothing takes the place
// of an event that came before the room's last `left`, or, for fast data, before its last
// `joined`. Kept by the connection thread, which alone sends these events.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "room_client/events.h"

namespace room_client {

inline constexpr size_t max_waiting_fast = 256;
inline constexpr size_t max_waiting_fast_bytes = 16u << 20;

class LatestState {
public:
    // `bytes`: the size of the frame the event was read from, or of its data where that takes more.
    void put_fast(EventSender& events, ServerFrame::Fast fast, size_t bytes);
    void put_joined(EventSender& events, RoomEvent::Joined joined, size_t bytes);
    // Before a `left` of `room` goes to the app.
    void seal(const std::string& room) { seal(room, true); }

private:
    // Room, whether fast data, then sender and kind of fast data.
    using Key = std::tuple<std::string, bool, std::optional<std::string>, std::string>;
    struct Waiting {
        uint64_t number;  // in the event channel
        size_t bytes;
        Key key;
        bool fast;
    };
    // Puts `event` in the place of the waiting one of `key` when `replace` allows, else behind.
    void put(EventSender& events, Key key, RoomEvent event, size_t bytes, bool fast, bool replace);
    void forget_taken(uint64_t taken);
    void seal(const std::string& room, bool joined_too);

    std::deque<Waiting> waiting_;  // sent and not taken when last looked, in number order
    std::map<Key, uint64_t> latest_;  // the number of the newest waiting event of each key that may be replaced
    size_t fast_waiting_ = 0;
    size_t fast_bytes_ = 0;
};

}  // namespace room_client
