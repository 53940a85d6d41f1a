// The handle: it never waits, except for its thread when dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <system_error>

#include "room_harness.h"

using namespace room_client;
using namespace std::chrono_literals;

// Each case should yield 53 events in a fixed order: `Online` at index 0, `Joined` at 1, the 50
// numbered frames at 2 to 51 and `Left` at 52. The third case alternates, with even numbers fast
// and odd ones reliable, so it would show one kind overtaking the other.
TEST(RoomClients, PollKeepsArrivalOrderAndIsEmptyWhenNothingWaits) {
    const auto reliable = [](int i) {
        return R"({"t":"message","room":"r","seq":1,"kind":"k","data":)" + std::to_string(i) + "}";
    };
    const auto fast = [](int i) {
        return R"({"t":"fast","room":"r","from":"a","kind":"k","data":)" + std::to_string(i) + "}";
    };
    struct Case {
        const char* name;
        std::function<std::string(int i)> frame;
    };
    for (const Case& test : {
             Case{"reliable messages", reliable},
             Case{"fast messages", fast},
             Case{"both, one after the other", [&](int i) { return i % 2 ? reliable(i) : fast(i); }},
         }) {
        SCOPED_TRACE(test.name);
        RoomServer server;
        server.respond_with(confirm_joins);
        RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b");
        // No room is joined yet, so no connection has been tried and there is no event to race
        // with.
        EXPECT_TRUE(client.poll_event().empty());
        client.join("r");
        // The server must hold the join before the frames go out, because frames for a room the
        // client has not asked for are dropped.
        ASSERT_TRUE(server.wait_for_messages(1));
        for (int i = 0; i < 50; ++i) server.send(test.frame(i));
        server.send(R"({"t":"left","room":"r","reason":"kicked"})");
        std::vector<RoomEvent> events;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // One poll may return part of the events, so batches are collected until all 53 are in.
        // The deadline turns a lost event into a failed size check instead of a hang.
        while (events.size() < 53 && std::chrono::steady_clock::now() < deadline) {
            for (auto& event : client.poll_event()) events.push_back(std::move(event));
            std::this_thread::sleep_for(2ms);
        }
        // This has to be an ASSERT, since the checks below index up to 52.
        ASSERT_EQ(events.size(), 53u);
        EXPECT_TRUE(std::holds_alternative<RoomEvent::Online>(events[0].value));
        EXPECT_TRUE(std::holds_alternative<RoomEvent::Joined>(events[1].value));
        for (int i = 0; i < 50; ++i) {
            // The frame's own text decides which alternative to expect. If the kinds were swapped,
            // `std::get` would throw and fail the test.
            const bool was_fast = test.frame(i).starts_with(R"({"t":"fast")");
            const JsonValue* data = was_fast ? &std::get<RoomEvent::Fast>(events[2 + i].value).data
                                             : &std::get<RoomEvent::Message>(events[2 + i].value).data;
            EXPECT_EQ(*data, JsonValue(i)) << "event " << i;
        }
        EXPECT_TRUE(std::holds_alternative<RoomEvent::Left>(events[52].value)) << "after every frame before it";
        EXPECT_TRUE(client.poll_event().empty());
    }
}

// When the thread cannot be started, `connect` still returns a handle. Commands on it are accepted
// without effect, polls are empty, and the server sees no upgrade.
TEST(RoomClients, AHandleWithoutAThreadServesNothing) {
    RoomServer server;
    // Stands in for the thread launcher and drops the work it is given. The return type must be
    // spelled out, as the body only throws and would otherwise be deduced as void.
    auto refuse = [](std::move_only_function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    // The measured span includes the 100 ms sleep and the handle's destructor at the end of the
    // block, so a drop that waited for a missing thread would show.
    const auto started = std::chrono::steady_clock::now();
    {
        RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b", {}, refuse);
        client.join("r");
        client.list();
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(client.poll_event().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(server.upgrades().empty());
}

// The handle is dropped while its thread is waiting for an upgrade reply that does not come, with
// a join and a message still pending.
TEST(RoomClients, DroppingDuringAConnectionAttemptReturnsAtOnce) {
    RoomServer server;
    server.answer(RoomServer::Upgrade::silent);
    // The optional lets `reset()` run the destructor between the two time readings.
    std::optional<RoomClient> client = RoomClient::connect(server.url(), "tok", "@a/b");
    client->join("r");
    client->send("r", "k", 1);  // waits behind the attempt
    // Without this wait the drop could come before the attempt has begun, and the test would pass
    // without testing anything.
    ASSERT_TRUE(server.wait_for_upgrades(1));
    const auto started = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
}

TEST(RoomClients, HostileServersGiveEventsAndNeverBlock) {
    ManualClock clock;
    RoomServer server;
    server.respond_with(confirm_joins);
    RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b", clock.settings());
    EventLog log(client);
    client.join("r");
    ASSERT_TRUE(log.wait_for<RoomEvent::Joined>());
    // Acks for rooms that were never joined must be passed over without disturbing the connection.
    for (int i = 0; i < 5000; ++i) server.send(R"({"t":"ack","room":"unknown-)" + std::to_string(i) + R"(","id":1})");
    // In turn: an empty frame, cut-off JSON, a known type without its fields, a lone control byte,
    // and a room that is a number.
    for (const std::string garbage : {"", "[", R"({"t":"fast"})", "\x01", R"({"t":"joined","room":5})"}) server.send(garbage);
    // Frames are handled in order, so seeing this one proves that all the bad ones before it were
    // survived.
    server.send(R"({"t":"fast","room":"r","kind":"after","data":null})");
    const auto fast = log.wait_for<RoomEvent::Fast>();
    ASSERT_TRUE(fast) << "the connection stays up";
    EXPECT_EQ(fast->kind, "after");

    // The data alone is as long as the limit, so the JSON around it takes the frame over. Unlike
    // the garbage above, this ends the connection.
    server.send(R"({"t":"fast","room":"r","kind":"big","data":")" + std::string(max_room_message_bytes, 'x') + R"("})");
    const auto offline = log.wait_for<RoomEvent::Offline>();
    ASSERT_TRUE(offline);
    EXPECT_FALSE(offline->text.empty());
    // Polling never waits for the network.
    const auto poll_started = std::chrono::steady_clock::now();
    // The bound leaves half a millisecond per poll on average, far too little for a network round
    // trip.
    for (int i = 0; i < 100; ++i) client.poll_event();
    EXPECT_LT(std::chrono::steady_clock::now() - poll_started, 50ms);
}
