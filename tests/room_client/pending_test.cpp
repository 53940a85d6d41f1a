/*
 * Tests the queues of sent messages that wait for an ack, and the channel that brings events to
 * the app. The queue tests number messages through PendingRooms, which shares one counter between
 * rooms, and then compare the ids still held. The channel tests send on one end and drain the
 * other, also from several threads and after either end is gone. The global operator new is
 * replaced for the whole program, so that one test can compare the allocation count before and
 * after a drain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "room_client/events.h"
#include "room_client/pending.h"

using namespace room_client;

// Every allocation of this test program is counted, so that a test can tell whether a call
// allocated at all.
namespace {
// Atomic because threads started by a test allocate as well. Relaxed order is enough, since the
// count guards no other data.
std::atomic<size_t> allocations{0};
// Out of line, so that the compiler does not pair the inlined `new` with a bare `free`.
[[gnu::noinline]] void release_block(void* block) noexcept { std::free(block); }
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of 0, while operator new must return a real pointer, so at
    // least one byte is asked for.
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { release_block(block); }
// The sized form is replaced too, so that whichever one the compiler picks, a block from malloc
// goes back to free.
void operator delete(void* block, std::size_t) noexcept { release_block(block); }

namespace {

std::vector<uint64_t> ids_of(const PendingQueue& queue) {
    std::vector<uint64_t> ids;
    for (const PendingFrame& frame : queue.snapshot()) ids.push_back(frame.id);
    return ids;
}

// Both ends are included. last must be below the largest uint64_t, or id <= last would never turn
// false.
std::vector<uint64_t> id_range(uint64_t first, uint64_t last) {
    std::vector<uint64_t> ids;
    for (uint64_t id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

}  // namespace

TEST(PendingQueues, KeepTheNewest256) {
    PendingRooms rooms;
    // Ids start at 1 and the data is the same number, so message 45 holds 45. Of 300 messages the
    // first 44 are dropped, which leaves 45 to 300, or 256.
    for (int i = 1; i <= 300; ++i) rooms.queue("a", "k", i);
    const PendingQueue& queue = rooms.queues.at("a");
    EXPECT_EQ(queue.size(), 256u);
    EXPECT_EQ(ids_of(queue), id_range(45, 300));
    EXPECT_EQ(queue.snapshot().front(), (PendingFrame{"k", 45, 45}));
    // Dropping old messages does not give their ids back; the counter goes on after the last one
    // handed out.
    EXPECT_EQ(rooms.next_id, 301u);
}

TEST(PendingQueues, AnAckSettlesEveryEarlierMessage) {
    // The queue holds 8 to 11. An ack of 10 leaves only 11, one of 7 is below them all and drops
    // nothing, and one far above the last id empties the queue.
    const struct {
        uint64_t acked;
        std::vector<uint64_t> kept;
    } cases[] = {{10, {11}}, {7, {8, 9, 10, 11}}, {11, {}}, {18446744073709551615u, {}}};
    for (const auto& c : cases) {
        PendingQueue queue;
        for (uint64_t id = 8; id <= 11; ++id) queue.push({"k", id, nullptr});
        queue.drop_acked(c.acked);
        EXPECT_EQ(ids_of(queue), c.kept) << c.acked;
    }
}

TEST(PendingQueues, RoomsShareOneCounterAndSnapshotsAreCopies) {
    PendingRooms rooms;
    EXPECT_EQ(rooms.queue("A", "k", "first").id, 1u);
    EXPECT_EQ(rooms.queue("B", "k", "second").id, 2u);
    EXPECT_EQ(rooms.queue("A", "k", "third").id, 3u);
    // The ids within a room may have gaps, because the 2 went to room B, but they still rise.
    EXPECT_EQ(ids_of(rooms.queues.at("A")), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(ids_of(rooms.queues.at("B")), (std::vector<uint64_t>{2}));

    auto copy = rooms.queues.at("A").snapshot();
    copy.clear();
    EXPECT_EQ(rooms.queues.at("A").size(), 2u);
    // An ack that empties the queue leaves the room's entry in place.
    rooms.queues.at("B").drop_acked(2);
    EXPECT_TRUE(rooms.queues.contains("B"));
    EXPECT_EQ(rooms.queues.at("B").size(), 0u);
}

TEST(EventDrain, TakesEverythingWaitingInOrder) {
    auto [sender, receiver] = make_channel<RoomEvent>();
    sender.send({RoomEvent::Online{}});
    sender.send({RoomEvent::Error{std::nullopt, "one"}});
    sender.send({RoomEvent::Left{"r", "closed"}});
    const std::vector<RoomEvent> expected = {
        {RoomEvent::Online{}}, {RoomEvent::Error{std::nullopt, "one"}}, {RoomEvent::Left{"r", "closed"}}};
    EXPECT_EQ(drain_events(receiver), expected);
    EXPECT_TRUE(drain_events(receiver).empty());
    sender.send({RoomEvent::Offline{"gone"}});
    EXPECT_EQ(drain_events(receiver), std::vector<RoomEvent>{{RoomEvent::Offline{"gone"}}});
}

TEST(EventDrain, TheBacklogCountsAndWeighsWhatWaits) {
    auto [sender, receiver] = make_channel<RoomEvent>();
    sender.send({RoomEvent::Online{}});
    // The second argument is the event's weight. The Online above was sent without one and counts
    // as an item of weight 0, so the sum is 100 + 20.
    sender.send({RoomEvent::Left{"r", "a"}}, 100);
    sender.send({RoomEvent::Left{"r", "b"}}, 20);
    EXPECT_EQ(sender.backlog().items, 3u);
    EXPECT_EQ(sender.backlog().weight, 120u);
    // The two receives take the Online and the Left of weight 100, which leaves one item of weight
    // 20.
    ASSERT_TRUE(receiver.try_receive());
    ASSERT_TRUE(receiver.try_receive());
    EXPECT_EQ(sender.backlog().items, 1u);
    EXPECT_EQ(sender.backlog().weight, 20u);
    sender.send({RoomEvent::Online{}}, 7);
    EXPECT_EQ(drain_events(receiver).size(), 2u);
    EXPECT_EQ(sender.backlog().items, 0u);
    EXPECT_EQ(sender.backlog().weight, 0u);
}

TEST(EventDrain, ManySendersOnOtherThreadsLoseNothing) {
    auto [sender, receiver] = make_channel<RoomEvent>();
    // Each thread owns a copy of the sender, while this thread drains at the same time, so sends
    // and receives really overlap.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = EventSender(sender), t]() mutable {
            for (int i = 0; i < 1000; ++i) copy.send({RoomEvent::Left{std::to_string(t), std::to_string(i)}});
        });
    std::vector<RoomEvent> all;
    // One drain may give any number of events, even none, so the loop goes on until 4 times 1000
    // have arrived.
    while (all.size() < 4000) {
        auto some = drain_events(receiver);
        all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    for (std::thread& thread : threads) thread.join();
    // Each sender's events keep their order.
    std::vector<int> next(4, 0);
    // The room names the thread and the reason its running number. Events of different threads may
    // mix, but next[t] must rise by one with each event of thread t.
    for (const RoomEvent& event : all) {
        const auto& left = std::get<RoomEvent::Left>(event.value);
        const int t = std::stoi(left.room);
        EXPECT_EQ(left.reason, std::to_string(next[t]++));
    }
    EXPECT_TRUE(drain_events(receiver).empty());
}

TEST(EventDrain, AnEmptyOrClosedChannelGivesNothingAndAllocatesNothing) {
    auto [sender, receiver] = make_channel<RoomEvent>();
    // Read after the channel is made and right before the drain, so that only the drain's own
    // allocations could change the count.
    size_t before = allocations.load();
    auto empty = drain_events(receiver);
    EXPECT_EQ(allocations.load(), before);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(receiver.try_receive().error(), NoItem::empty);

    sender.send({RoomEvent::Online{}});
    { EventSender gone = std::move(sender); }
    EXPECT_EQ(drain_events(receiver).size(), 1u);  // what was sent before the close still arrives
    // The only sender was moved into gone and destroyed at the end of that block, which closed the
    // channel. The count is read anew, as the send and the drain in between may have allocated.
    before = allocations.load();
    auto closed = drain_events(receiver);
    EXPECT_EQ(allocations.load(), before);
    EXPECT_TRUE(closed.empty());
    // Closed is told apart from empty, so a reader can know that nothing more will come.
    EXPECT_EQ(receiver.try_receive().error(), NoItem::closed);
}

TEST(EventDrain, SendsAfterTheReceiverIsGoneAreDropped) {
    auto [sender, receiver] = make_channel<RoomEvent>();
    // The result says whether a receiver is still there: true now, false once the receiver is
    // moved into the block below and destroyed.
    EXPECT_TRUE(sender.send({RoomEvent::Online{}}));
    { EventReceiver gone = std::move(receiver); }
    EXPECT_FALSE(sender.send({RoomEvent::Online{}}));
}
