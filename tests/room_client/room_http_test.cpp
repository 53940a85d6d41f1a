// The room requests over HTTP against recording servers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api_server.h"
#include "room_client/room_http.h"
#include "room_harness.h"
#include "silent_server.h"

using namespace room_client;
using namespace std::chrono_literals;

namespace {

// Serves both as a listed room and as the answer to a create, so its id "new" is what the later
// events and the join frame must carry.
constexpr std::string_view hall_room = R"({"experience":"@a/b","id":"new","name":"Hall","capacity":8,"members":[]})";

// The one event a request thread sends.
RoomEvent event_of(std::function<void(EventSender)> request) {
    // The sender is moved into the request, so the helper holds no copy of it while it drains the
    // receiver. A count other than one is reported, and an empty result gives a blank event
    // instead of indexing past the end.
    auto [sender, receiver] = make_channel<RoomEvent>();
    request(std::move(sender));
    auto events = drain_events(receiver);
    EXPECT_EQ(events.size(), 1u);
    return events.empty() ? RoomEvent{} : std::move(events[0]);
}

// The reply is scripted before the request goes out, so the server has it ready when the close
// arrives.
RoomEvent close_answered(ApiServer& server, ScriptedReply reply, const std::string& room = "r") {
    server.reply(std::move(reply));
    return event_of([&](EventSender events) { close_room(std::move(events), server.url(), "tok", room, 5s); });
}

}  // namespace

TEST(RoomRequests, ListTheExperiencesRooms) {
    ApiServer server;
    server.reply({200, {}, "[]"});
    // The two slashes added to the address must not reach the path, which is checked below as
    // /api/v1/rooms. The experience goes into the query escaped: @ becomes %40 and the slash %2F.
    EXPECT_EQ(list_rooms(server.url() + "//", "tok", "@a/b"), std::vector<Room>{});
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/api/v1/rooms");
    EXPECT_EQ(seen.query, "experience=%40a%2Fb");
    EXPECT_EQ(seen.header("Authorization"), "Bearer tok");

    server.reply({200, {}, "[" + std::string(hall_room) + "]"});
    auto rooms = list_rooms(server.url(), "tok", "@a/b");
    ASSERT_TRUE(rooms) << rooms.error();
    EXPECT_EQ(rooms->at(0).id, "new");
    server.reply({200, {}, "{}"});
    EXPECT_TRUE(list_rooms(server.url(), "tok", "@a/b").error().starts_with("invalid type: map, expected a sequence at line 1"));
    server.reply({200, {}, "[] 5"});
    EXPECT_EQ(list_rooms(server.url(), "tok", "@a/b").error(), "trailing characters at line 1 column 4");
    // One byte over the limit, which the message fixes at 10485760, or 10 times 1024 times 1024.
    // The length error must win over any complaint about the blank text.
    server.reply({200, {}, std::string(max_room_body_bytes + 1, ' ')});
    EXPECT_EQ(list_rooms(server.url(), "tok", "@a/b").error(), "the answer is longer than 10485760 bytes");
    // For a refused request the caller gets the text inside the `error` member, not the JSON
    // around it.
    server.reply({403, {}, R"({"error":"not allowed"})"});
    EXPECT_EQ(list_rooms(server.url(), "tok", "@a/b").error(), "not allowed");
    // A line break in the token would end the Authorization header and start another one, so the
    // call must fail with this text.
    EXPECT_EQ(list_rooms(server.url(), "tok\r\nX-Injected: 1", "@a/b").error(), "failed to parse header value");

    const auto rooms_event = event_of([&](EventSender events) {
        server.reply({200, {}, "[]"});
        list_rooms_thread(std::move(events), server.url(), "tok", "@a/b", 5s);
    });
    // A default Rooms event holds no rooms, which matches the "[]" the server sent.
    EXPECT_EQ(rooms_event, (RoomEvent{RoomEvent::Rooms{}}));
}

// Success and redirect statuses both end in Left, and the body is ignored. For a 404 the `error`
// text is used when the body reads as an API error; otherwise the raw body is passed on, as with
// plain words, a null `error` or an empty body.
TEST(RoomRequests, CloseAnswersBecomeEvents) {
    ApiServer server;
    const struct {
        ScriptedReply reply;
        RoomEvent event;
    } cases[] = {
        {{200, {}, "whatever"}, {RoomEvent::Left{"r", "closed"}}},
        {{204}, {RoomEvent::Left{"r", "closed"}}},
        {{302, {{"Location", "/elsewhere"}}}, {RoomEvent::Left{"r", "closed"}}},
        {{404, {}, R"({"error":"no such room"})"}, {RoomEvent::Error{"r", "no such room"}}},
        {{404, {}, "plain words", "text/plain"}, {RoomEvent::Error{"r", "plain words"}}},
        {{404, {}, R"({"error":null})"}, {RoomEvent::Error{"r", R"({"error":null})"}}},
        {{404}, {RoomEvent::Error{"r", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(close_answered(server, c.reply), c.event) << c.reply.status;
    // Also shows that the 302 was not followed, since a request for /elsewhere would fail the path
    // check. This loop must run before the close of "x/../y", which has another path.
    for (const SeenRequest& seen : server.requests()) {
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.path, "/api/v1/rooms/r/close");
        EXPECT_EQ(seen.body, "");
        EXPECT_EQ(seen.header("Content-Type"), std::nullopt);
    }
    EXPECT_EQ(close_answered(server, {200}, "x/../y"), (RoomEvent{RoomEvent::Left{"x/../y", "closed"}}));
    // Dots are escaped along with slashes, because a bare ".." segment can be collapsed on the way
    // and name another path. The event above still carries the id as the caller gave it.
    EXPECT_EQ(server.requests().back().path, "/api/v1/rooms/x%2F%2E%2E%2Fy/close");
}

TEST(RoomRequests, ASilentServerEndsInAnError) {
    SilentServer silent;
    const auto started = std::chrono::steady_clock::now();
    const auto event = event_of([&](EventSender events) { list_rooms_thread(std::move(events), silent.url(), "tok", "e", 300ms); });
    const auto took = std::chrono::steady_clock::now() - started;
    const auto* error = std::get_if<RoomEvent::Error>(&event.value);
    ASSERT_NE(error, nullptr);
    // A list request belongs to no single room, so its error names none.
    EXPECT_EQ(error->room, std::nullopt);
    EXPECT_FALSE(error->error.empty());
    EXPECT_GE(took, 250ms);  // the limit, give or take the transfer library's own rounding
    EXPECT_LT(took, 5s);
}

TEST(RoomRequests, ACreatedRoomIsJoined) {
    RoomServer server;
    server.respond_with(confirm_joins);
    // Answers the create with the room, accepts a close of "other" and gives 404 to the rest, so a
    // wrong path shows up as an error.
    server.serve_http([](const SeenUpgrade& request, const std::string&) -> std::pair<unsigned, std::string> {
        if (request.target == "/api/v1/rooms") return {201, std::string(hall_room)};
        return {request.target == "/api/v1/rooms/other/close" ? 200u : 404u, ""};
    });
    RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b");
    EventLog log(client);
    client.create("Hall", 8);
    const auto created = log.wait_for<RoomEvent::Created>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->room.id, "new");
    // wait_for marks the events it passes as seen, so this also checks the order: a Joined that
    // came before Created would have been skipped and the wait would run out.
    const auto joined = log.wait_for<RoomEvent::Joined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->room.id, "new");
    // Plain requests are recorded in the same list as socket upgrades, and the create is expected
    // at its head.
    const SeenUpgrade post = server.upgrades().at(0);
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.header("Authorization"), "Bearer tok");
    ASSERT_TRUE(server.wait_for_messages(1));
    EXPECT_TRUE(server.messages()[0].starts_with(R"({"t":"join","room":"new","since":null,)"));

    // A close of a room never joined sends no leave, and still asks the server.
    client.close("other");
    const auto left = log.wait_for<RoomEvent::Left>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->reason, "closed");
    // The single message is still the join for "new"; a leave for "other" would make it two.
    EXPECT_EQ(server.messages().size(), 1u);
}
