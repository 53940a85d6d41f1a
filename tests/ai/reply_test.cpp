// The Reply as the World tick fills it: events in order, the largest token counts, the last
// cost, cancelling before and after the end, and when_done queued once for its owner.
#include <gtest/gtest.h>

#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "engine/world/world.h"
#include "scripting/context.h"

namespace {

using namespace engine::world;
namespace event = reply_event;

struct Pending {
    World world;
    sys::Sender<ReplyEvent> events{{}};
    rune::Value reply;

    explicit Pending(rune::Value when_done = {}) {
        auto [sender, receiver] = sys::make_channel<ReplyEvent>();
        events = std::move(sender);
        Reply made(std::make_shared<std::atomic<bool>>(false));
        made.when_done = std::move(when_done);
        reply = scripting::host_object(std::move(made));
        world.pending_replies.push_back({std::move(receiver), reply, 7});
    }
    Reply& get() { return **write_object<Reply>(reply); }
};

TEST(Reply, TicksApplyEventsInOrderAndQueueWhenDoneOnce) {
    Pending p(rune::Value::i64(1));
    p.events.send(event::Usage{0.5, 13, 1});
    p.events.send(event::Reasoning{""});
    p.events.send(event::Text{"Hel"});
    p.world.tick(0.01);
    EXPECT_TRUE(p.get().thinking);
    EXPECT_FALSE(p.get().finished);
    p.events.send(event::Usage{std::nullopt, 0, 50});
    p.events.send(event::Reasoning{"r"});
    p.events.send(event::Text{"lo"});
    p.events.send(event::Failed{"the connection dropped before the answer was finished"});
    p.world.tick(0.01);
    const Reply& reply = p.get();
    EXPECT_EQ(reply.text, "Hello");
    EXPECT_EQ(reply.reasoning, "r");
    EXPECT_EQ(reply.input_tokens, 13);
    EXPECT_EQ(reply.output_tokens, 50);
    EXPECT_EQ(reply.cost, 0.5);  // a report without a cost keeps the last one
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(p.world.pending_replies.empty());
    ASSERT_EQ(p.world.callback_queue.size(), 1u);
    EXPECT_EQ(p.world.callback_queue[0].handler, "when_done");
    EXPECT_EQ(p.world.callback_queue[0].owner, 7u);
    p.world.tick(0.01);
    EXPECT_EQ(p.world.callback_queue.size(), 1u);
    EXPECT_FALSE(p.events.send(event::Text{"late"}));  // the thread learns that no one listens
}

TEST(Reply, CancelFinishesAtOnceAndWaitingPiecesStillArrive) {
    Pending p(rune::Value::i64(1));
    p.events.send(event::Text{"partial"});
    p.get().stop();
    EXPECT_TRUE(p.get().finished);
    EXPECT_TRUE(p.get().failed());
    EXPECT_EQ(p.get().error, "cancelled");
    EXPECT_TRUE(p.get().cancel->load());
    p.world.tick(0.01);
    EXPECT_EQ(p.get().text, "partial");
    EXPECT_EQ(p.get().error, "cancelled");
    EXPECT_TRUE(p.world.pending_replies.empty());
    EXPECT_EQ(p.world.callback_queue.size(), 1u);
}

TEST(Reply, CancelAfterTheEndAndAnUnsetWhenDoneChangeNothing) {
    Pending p;
    p.events.send(event::Done{});
    p.world.tick(0.01);
    p.get().stop();
    EXPECT_EQ(p.get().error, "");
    EXPECT_TRUE(p.get().finished);
    EXPECT_FALSE(p.get().failed());
    EXPECT_TRUE(p.world.callback_queue.empty());
}

TEST(Reply, AHeldReplyWaitsForTheNextTick) {
    Pending p;
    p.events.send(event::Done{});
    {
        const auto held = write_object<Reply>(p.reply);
        p.world.tick(0.01);
        EXPECT_EQ(p.world.pending_replies.size(), 1u);
    }
    p.world.tick(0.01);
    EXPECT_TRUE(p.world.pending_replies.empty());
    EXPECT_TRUE(p.get().finished);
}

TEST(Reply, RemovingTheOwnerCancelsItsRequests) {
    Pending p;
    p.world.remove_mod(7);
    EXPECT_TRUE(p.world.pending_replies.empty());
    EXPECT_TRUE(read_object<Reply>(p.reply).value()->cancel->load());
}

}  // namespace

namespace {

// A reply whose text passes its limit stops there: the request is cancelled and the reply
// fails with the limit, instead of taking the memory.
TEST(Reply, TextPastTheLimitCancelsTheRequestAndFails) {
    Pending p(rune::Value::i64(1));
    const std::string piece(Reply::kMaxTextBytes / 2, 'x');
    p.events.send(event::Text{piece});
    p.events.send(event::Reasoning{piece});
    p.events.send(event::Text{"!"});
    p.events.send(event::Done{});
    p.world.tick(0.01);
    const Reply& reply = p.get();
    EXPECT_EQ(reply.text.size() + reply.reasoning.size(), Reply::kMaxTextBytes);
    EXPECT_EQ(reply.error, "the reply passed the limit of 268435456 bytes of text");
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(reply.cancel->load());
    EXPECT_TRUE(p.world.pending_replies.empty());
    EXPECT_EQ(p.world.callback_queue.size(), 1u);
}

// The text and reasoning count in the budget of the mod that asked, byte for byte; a piece past
// it fails the reply with the budget's message and cancels the request.
TEST(Reply, TextCountsInItsModsBudget) {
    Pending p;
    p.world.mod_memory_budget = 1000;
    p.world.memory_kept[7] = 100;
    p.events.send(event::Text{std::string(500, 'a')});
    p.events.send(event::Reasoning{std::string(300, 'b')});
    p.world.tick(0.01);
    EXPECT_EQ(p.world.memory_kept[7], 900);
    EXPECT_FALSE(p.get().finished);
    p.events.send(event::Text{std::string(101, 'c')});
    p.world.tick(0.01);
    const Reply& reply = p.get();
    EXPECT_EQ(reply.text.size(), 500u);
    EXPECT_EQ(reply.error, "Out of memory: script values exceeded the limit of `1000` bytes");
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(reply.cancel->load());
    EXPECT_EQ(p.world.memory_kept[7], 900);
    EXPECT_TRUE(p.world.pending_replies.empty());
}

}  // namespace

