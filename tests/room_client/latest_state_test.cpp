// Events that carry a latest state go to the app in arrival order; a newer one takes the place
// of a waiting one only where that loses nothing the app would miss.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "room_client/latest_state.h"

using namespace room_client;

namespace {

// As with joined below, the number is held as a uint64_t, the kind that take_all asks for.
ServerFrame::Fast fast(std::string room, std::optional<std::string> from, std::string kind, uint64_t n) {
    return {std::move(room), std::move(from), std::move(kind), n};
}

// The state carries the number that tells one joined from another. It must be set, because
// take_all reads it without checking that it is there.
RoomEvent::Joined joined(std::string room, uint64_t n) {
    Room record;
    record.id = std::move(room);
    return {std::move(record), JsonValue(n)};
}

// What the app takes, oldest first, as "room/from/kind=n", "joined room=n" or "other".
std::vector<std::string> take_all(EventReceiver& events) {
    std::vector<std::string> out;
    for (const RoomEvent& event : drain_events(events)) {
        if (const auto* f = std::get_if<RoomEvent::Fast>(&event.value))
            out.push_back(f->room + "/" + f->from.value_or("-") + "/" + f->kind + "=" +
                          std::to_string(std::get<uint64_t>(f->data.value)));
        else if (const auto* j = std::get_if<RoomEvent::Joined>(&event.value))
            out.push_back("joined " + j->room.id + "=" + std::to_string(std::get<uint64_t>(j->state->value)));
        else
            out.push_back("other");
    }
    return out;
}

// ends comes first because members are set up in the order they are declared, and the two
// references bind to its halves. Pass a Channel by reference: the references in a copy would still
// point at the ends of the original.
struct Channel {
    std::pair<EventSender, EventReceiver> ends = make_channel<RoomEvent>();
    EventSender& sender = ends.first;
    EventReceiver& receiver = ends.second;
    LatestState latest;
};

}  // namespace

TEST(LatestState, FastDataKeepsArrivalOrderAmongOtherEvents) {
    Channel c;
    c.latest.put_fast(c.sender, fast("r", "a", "pos", 1), 10);
    c.latest.put_fast(c.sender, fast("r", "a", "shot", 1), 10);
    // Same room, sender and kind as the one before, but far below the bound, so both shots must
    // reach the app.
    c.latest.put_fast(c.sender, fast("r", "a", "shot", 2), 10);
    c.sender.send({RoomEvent::Message{"r", "a", "k", 1}});
    // seal comes before the Left is sent, so that later fast data of the room cannot move to a
    // place ahead of it.
    c.latest.seal("r");
    c.sender.send({RoomEvent::Left{"r", "kicked"}});
    EXPECT_EQ(take_all(c.receiver), (std::vector<std::string>{"r/a/pos=1", "r/a/shot=1", "r/a/shot=2", "other", "other"}));
}

TEST(LatestState, PastTheBoundNewerFastDataTakesTheWaitingOnesPlace) {
    Channel c;
    // Fills the channel exactly to the bound with one message from each sender, so the next put is
    // the first that may replace.
    for (size_t i = 0; i < max_waiting_fast; ++i) c.latest.put_fast(c.sender, fast("r", std::to_string(i), "pos", i), 10);
    c.latest.put_fast(c.sender, fast("r", "0", "pos", 1000), 10);   // replaces sender 0's, in its place
    c.latest.put_fast(c.sender, fast("r", "0", "emote", 1), 10);    // no waiting one to replace: behind
    c.latest.put_fast(c.sender, fast("s", "0", "pos", 1), 10);
    std::vector<std::string> taken = take_all(c.receiver);
    // The replacement adds nothing, while the emote and the message for room s add one each, hence
    // the + 2. The test stops here on a wrong size, since the lines below index into the list.
    ASSERT_EQ(taken.size(), max_waiting_fast + 2);
    EXPECT_EQ(taken.front(), "r/0/pos=1000");
    EXPECT_EQ(taken[1], "r/1/pos=1");
    EXPECT_EQ(taken[max_waiting_fast], "r/0/emote=1");
    EXPECT_EQ(taken.back(), "s/0/pos=1");

    // Once taken, the bound is free again: nothing is replaced.
    c.latest.put_fast(c.sender, fast("r", "0", "pos", 1), 10);
    // The same key twice in a row with only one message waiting, so the second must not take the
    // first one's place.
    c.latest.put_fast(c.sender, fast("r", "0", "pos", 2), 10);
    EXPECT_EQ(take_all(c.receiver), (std::vector<std::string>{"r/0/pos=1", "r/0/pos=2"}));
}

TEST(LatestState, NothingTakesThePlaceOfWhatCameBeforeALeftOrAJoined) {
    // between is what happens after the flood and before the newer k0 arrives; taken is what is
    // left once the other kinds are filtered out.
    struct Case {
        const char* name;
        std::function<void(Channel&)> between;
        std::vector<std::string> taken;
    };
    // Every message has a kind of its own, so none replaces another and the bound is reached with
    // k0 as the oldest.
    const auto flood = [](Channel& c) {
        for (size_t i = 0; i < max_waiting_fast; ++i) c.latest.put_fast(c.sender, fast("r", "a", "k" + std::to_string(i), i), 1);
    };
    // A left or a joined of room r closes off what came before: k0=0 stays and k0=7 goes behind
    // the event. Sealing room s does not touch r, so there k0=7 takes the place of k0=0, ahead of
    // the left.
    for (const Case& test : {
             Case{"a left",
                  [](Channel& c) {
                      c.latest.seal("r");
                      c.sender.send({RoomEvent::Left{"r", "kicked"}});
                  },
                  {"r/a/k0=0", "other", "r/a/k0=7"}},
             Case{"a joined", [](Channel& c) { c.latest.put_joined(c.sender, joined("r", 1), 1); },
                  {"r/a/k0=0", "joined r=1", "r/a/k0=7"}},
             Case{"a left of another room",
                  [](Channel& c) {
                      c.latest.seal("s");
                      c.sender.send({RoomEvent::Left{"s", "kicked"}});
                  },
                  {"r/a/k0=7", "other"}},
         }) {
        SCOPED_TRACE(test.name);
        Channel c;
        flood(c);
        test.between(c);
        c.latest.put_fast(c.sender, fast("r", "a", "k0", 7), 1);
        std::vector<std::string> taken = take_all(c.receiver);
        // Drops the flood's other kinds. The "=" in the prefix limits the match to k0 itself.
        std::erase_if(taken, [](const std::string& t) { return t.starts_with("r/a/k") && !t.starts_with("r/a/k0="); });
        EXPECT_EQ(taken, test.taken);
    }
}

TEST(LatestState, AJoinedTakesThePlaceOfTheRoomsWaitingOne) {
    Channel c;
    c.latest.put_joined(c.sender, joined("r", 1), 100);
    c.latest.put_joined(c.sender, joined("s", 1), 100);
    c.sender.send({RoomEvent::Message{"r", "a", "k", 1}});
    // Takes the first place, ahead of room s and of the message: an ordinary message in between
    // does not prevent the replacement.
    c.latest.put_joined(c.sender, joined("r", 2), 300);
    EXPECT_EQ(c.sender.backlog().items, 3u);
    // 300 for the newer joined of r and 100 for s; the message was sent without a weight and adds
    // nothing.
    EXPECT_EQ(c.sender.backlog().weight, 400u) << "the newer one's weight replaces the older one's";
    EXPECT_EQ(take_all(c.receiver), (std::vector<std::string>{"joined r=2", "joined s=1", "other"}));
    // A joined the app took is not replaced.
    c.latest.put_joined(c.sender, joined("r", 3), 100);
    // With the room sealed, the joined that follows the Left goes behind it. Taking the place of
    // the waiting one would show the app a join followed by a left, though the room is joined.
    c.latest.seal("r");
    c.sender.send({RoomEvent::Left{"r", "kicked"}});
    c.latest.put_joined(c.sender, joined("r", 4), 100);
    EXPECT_EQ(take_all(c.receiver), (std::vector<std::string>{"joined r=3", "other", "joined r=4"}));
}
