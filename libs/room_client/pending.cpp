/*
 * Numbers reliable messages and holds them per room until an acknowledgement or the capacity
 * removes them.
 */
#include "room_client/pending.h"

namespace room_client {

void PendingQueue::push(PendingFrame frame) {
    frames_.push_back(std::move(frame));
    if (frames_.size() > capacity) frames_.pop_front();
}

void PendingQueue::drop_acked(uint64_t acked) {
    // Ids are shared among rooms and may have gaps here: with 1 and 4 queued, 3 removes only 1.
    std::erase_if(frames_, [acked](const PendingFrame& frame) { return frame.id <= acked; });
}

std::vector<PendingFrame> PendingQueue::snapshot() const { return {frames_.begin(), frames_.end()}; }

const PendingFrame& PendingRooms::queue(const std::string& room, std::string kind, JsonValue data) {
    PendingQueue& pending = queues[room];
    pending.push({std::move(kind), next_id++, std::move(data)});
    return pending.back();
}

}  // namespace room_client
