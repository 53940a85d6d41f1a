// Fast messages waiting for the app: the newest of each room, sender and kind, newest first,
// within a bound.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "room_client/fast_mailbox.h"

using namespace room_client;

namespace {

// The number is stored as a uint64_t in the frame's data, and take_all reads it back with
// std::get<uint64_t>, which throws if the value is held as another kind.
ServerFrame::Fast fast(std::string room, std::optional<std::string> from, std::string kind, uint64_t n) {
    return {std::move(room), std::move(from), std::move(kind), n};
}

// What the mailbox gives, newest first, as "room/from/kind=n".
std::vector<std::string> take_all(FastMailbox& mailbox) {
    std::vector<std::string> out;
    // Taking removes the message, so the loop ends when the mailbox gives nullopt and a second
    // call on the same mailbox returns an empty list.
    while (std::optional<ServerFrame::Fast> next = mailbox.take_newest())
        out.push_back(next->room + "/" + next->from.value_or("-") + "/" + next->kind + "=" +
                      std::to_string(std::get<uint64_t>(next->data.value)));
    return out;
}

}  // namespace

TEST(FastMailbox, KeepsTheNewestOfEachRoomSenderAndKind) {
    FastMailbox mailbox;
    EXPECT_EQ(mailbox.take_newest(), std::nullopt);
    mailbox.put(fast("r", "a", "pos", 1), 10);
    mailbox.put(fast("r", "b", "pos", 1), 10);
    mailbox.put(fast("r", "a", "pos", 2), 10);  // replaces a's first and counts as the newest
    mailbox.put(fast("r", "a", "emote", 1), 10);
    mailbox.put(fast("s", "a", "pos", 1), 10);
    // A missing sender is a key of its own: this pair replaces only itself and leaves the waiting
    // messages of a and b alone.
    mailbox.put(fast("r", std::nullopt, "pos", 1), 10);
    mailbox.put(fast("r", std::nullopt, "pos", 2), 10);
    EXPECT_EQ(take_all(mailbox), (std::vector<std::string>{"r/-/pos=2", "s/a/pos=1", "r/a/emote=1", "r/a/pos=2",
                                                           "r/b/pos=1"}));
    EXPECT_TRUE(take_all(mailbox).empty());
}

TEST(FastMailbox, PastItsBoundTheOldestGo) {
    struct Case {
        const char* name;
        size_t senders;
        size_t bytes_each;
        size_t kept;
    };
    // With 44 senders too many, the 44 oldest go. At a quarter of the byte bound each, four
    // messages fit and a fifth pushes out the oldest. A single message of twice the bound stays,
    // because the newest is kept whatever its size.
    for (const Case& c : {
             Case{"many senders", max_waiting_fast + 44, 100, max_waiting_fast},
             Case{"large messages", 10, max_waiting_fast_bytes / 4, 4},
             Case{"one message past the byte bound", 1, max_waiting_fast_bytes * 2, 1},
         }) {
        SCOPED_TRACE(c.name);
        FastMailbox mailbox;
        for (size_t i = 0; i < c.senders; ++i) mailbox.put(fast("r", std::to_string(i), "pos", i), c.bytes_each);
        const std::vector<std::string> taken = take_all(mailbox);
        // Stops the case on a wrong count, since front() and back() need a vector that is not
        // empty.
        ASSERT_EQ(taken.size(), c.kept);
        // The newest is first; those kept are the latest ones.
        EXPECT_EQ(taken.front(), "r/" + std::to_string(c.senders - 1) + "/pos=" + std::to_string(c.senders - 1));
        // With 10 senders and 4 kept, senders 6 to 9 remain, so the last one taken is 10 - 4 = 6.
        EXPECT_EQ(taken.back(), "r/" + std::to_string(c.senders - c.kept) + "/pos=" + std::to_string(c.senders - c.kept));
    }
}
