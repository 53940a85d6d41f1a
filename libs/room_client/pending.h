#pragma once
// Reliable messages that wait for the server's acknowledgement: one bounded queue per room,
// and the id counter that all rooms of one connection share.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "room_client/json_value.h"

namespace room_client {

struct PendingFrame {
    std::string kind;
    uint64_t id = 0;
    JsonValue data;
    bool operator==(const PendingFrame&) const = default;
};

// Oldest first; ids ascend, since they only grow and frames are only appended.
class PendingQueue {
public:
    static constexpr size_t capacity = 256;

    // Beyond the capacity the oldest frame is dropped without a report: a room that is never
    // joined is never acknowledged.
    void push(PendingFrame frame);
    // Removes every frame whose id is not above `acked`: one acknowledgement settles every
    // earlier message of the room.
    void drop_acked(uint64_t acked);
    // Copies, so that frames can be written while the queue stays as it is.
    std::vector<PendingFrame> snapshot() const;

    size_t size() const { return frames_.size(); }
    const PendingFrame& back() const { return frames_.back(); }

private:
    std::deque<PendingFrame> frames_;
};

// Every room's queue of one connection. A room's queue is made by its first reliable send;
// an acknowledgement that empties it leaves it in place.
struct PendingRooms {
    std::unordered_map<std::string, PendingQueue> queues;
    uint64_t next_id = 1;  // never reset, also not by a reconnect

    // Gives the message the next id and queues it for `room`; the queued frame.
    const PendingFrame& queue(const std::string& room, std::string kind, JsonValue data);
};

}  // namespace room_client
