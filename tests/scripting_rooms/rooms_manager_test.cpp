// The rooms manager between the World and real room connections on the loopback room server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/world/world.h"
#include "room_server.h"
#include "scripting/rooms.h"

namespace {

using room_client::JsonObject;
using room_client::JsonValue;
using room_client::RoomCommand;
using P = scripting::OnlinePermission;

// The namespace in this name is what lets its commands through. The mod called "bare" in the
// fixture has none and gets an error for each command instead.
constexpr std::string_view kGame = "@test/game";
// The room given for every list, create and confirmed join. Its only member "a" is named Ann,
// which is where the names expected on later messages come from. It names no owner, so events
// report the owner as null.
constexpr std::string_view kHall =
    R"({"experience":"@test/game","id":"new","name":"Hall","capacity":8,"members":["a"],"names":{"a":"Ann"}})";

// Matches the start of the raw text, so it relies on the client writing "t" first and "room"
// second. The id in the request is not looked at: any join is confirmed with kHall, whose id is
// "new". Other frames get no answer.
std::vector<std::string> answer_joins(const std::string& received) {
    if (!received.starts_with(R"({"t":"join","room":")")) return {};
    return {R"({"t":"joined","room":)" + std::string(kHall) + R"(,"at":{"run":1,"seq":0},"resumed":false,"observer":false})"};
}

// An event after it has left the World, with its script value turned into JSON so that tests can
// compare it by value.
struct Seen {
    std::string name;
    JsonValue value;
};

class RoomsManagerTest : public ::testing::Test {
protected:
    RoomsManagerTest() {
        world.mod_names = {std::string(kGame), "bare"};
        // The flag is read for each frame as it comes in, so a test can stop the confirmations
        // halfway through a run while the server keeps recording the joins.
        server.respond_with([this](const std::string& received) {
            return confirm_joins ? answer_joins(received) : std::vector<std::string>{};
        });
        server.serve_http([](const SeenUpgrade& request, const std::string&) -> std::pair<unsigned, std::string> {
            // Listing and creating share a path and differ here by the query: a target with "?" is
            // the list, the bare path is the create.
            if (request.target.starts_with("/api/v1/rooms?")) return {200, "[" + std::string(kHall) + "]"};
            if (request.target == "/api/v1/rooms") return {201, std::string(kHall)};
            return {404, ""};
        });
    }

    // Only queues the command. Nothing reaches the server or the World's events until a later pump
    // takes it.
    void queue(std::string_view mod, RoomCommand command) { world.room_commands.emplace_back(mod, std::move(command)); }

    // Pumps until `count` events arrived in all, each taken from the World as the host would;
    // gives up once 10 s pass without one, so that a slow machine or a sanitized build that
    // stretches a long run still sees it through.
    bool pump_until(std::size_t count) {
        // The count is of everything in seen, not of new events, so callers that have already
        // collected some pass seen.size() + n. It can end with more than count, since a round
        // takes all the events that are there.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.size() < count && std::chrono::steady_clock::now() < give_up) {
            rooms.retain_mods(world.mod_names, world);
            rooms.pump(world, permission);
            // The exchange leaves the World's list empty, so an event is collected once and the
            // next pump starts from nothing.
            for (auto& event : std::exchange(world.incoming_events, {})) {
                seen.push_back({event.name, scripting::script_to_json(event.value)});
                give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return seen.size() >= count;
    }

    const Seen* find(std::string_view name, std::size_t nth = 0) const {
        // nth counts down only on a matching name, because && skips the decrement otherwise. So
        // find("room_message", 2) is the third room_message, whatever lies between. The pointer
        // goes stale once another pump adds to seen.
        for (const Seen& s : seen)
            if (s.name == name && nth-- == 0) return &s;
        return nullptr;
    }

    // The value must be an object that has the key, as neither is checked here. The result refers
    // into the value, so one taken from a temporary is good only within the same expression.
    static const JsonValue& member(const JsonValue& value, std::string_view key) {
        return std::get<JsonObject>(value.value).find(key)->second;
    }

    // Atomic because the test flips it while the server's responder may be reading it. It stands
    // before the server so that it outlives it: members are destroyed from the last to the first,
    // which also ends the manager before the server, the World and the permission function.
    std::atomic<bool> confirm_joins = true;
    RoomServer server;
    engine::world::World world;
    // How often the manager asked for permission, so that a test can show it never did.
    int asked = 0;
    // What the permission function returns, changed by tests between pumps. It needs the server's
    // address, so it must be declared after the server.
    P answer{P::Session{server.url(), "tok"}};
    scripting::PermissionFn permission = [this](std::string_view) {
        ++asked;
        return answer;
    };
    scripting::RoomsManager rooms;
    std::vector<Seen> seen;
};

TEST_F(RoomsManagerTest, ListCreateJoinNamesAndMessages) {
    queue(kGame, {RoomCommand::List{}});
    queue(kGame, {RoomCommand::Create{"Hall", 8}});
    // The test queues no join: room_online and room_joined follow from the create alone.
    ASSERT_TRUE(pump_until(4)) << seen.size();  // rooms, room_created, room_online, room_joined
    ASSERT_TRUE(find("rooms"));
    EXPECT_EQ(std::get<room_client::JsonArray>(find("rooms")->value.value).size(), 1u);
    const Seen* created = find("room_created");
    ASSERT_TRUE(created);
    EXPECT_EQ(member(created->value, "room"), JsonValue("new"));
    EXPECT_EQ(member(created->value, "owner"), JsonValue(nullptr));
    // The room's "members" reach the script under the name "players".
    EXPECT_EQ(member(created->value, "players"), JsonValue(room_client::JsonArray{"a"}));
    const Seen* joined = find("room_joined");
    ASSERT_TRUE(joined);
    EXPECT_EQ(member(joined->value, "state"), JsonValue(nullptr));
    EXPECT_EQ(member(joined->value, "observer"), JsonValue(false));
    EXPECT_EQ(world.rooms_online, std::vector<std::string>{std::string(kGame)});

    // The four frames cover where a name can come from. "a" is in the room's own names, "b" is
    // learnt from the data of its @joined message and is then known for the fast message after it,
    // and the last frame has no sender, so both from and name are null.
    server.send(R"({"t":"message","room":"new","seq":1,"from":"a","kind":"hi","data":{"n":1}})");
    server.send(R"({"t":"message","room":"new","seq":2,"from":"b","kind":"@joined","data":{"name":"Bo"}})");
    server.send(R"({"t":"fast","room":"new","from":"b","kind":"pos","data":[1.5]})");
    server.send(R"({"t":"message","room":"new","seq":3,"kind":"sys","data":null})");
    // Each frame makes one event, three room_message and one room_fast. Since find counts by name,
    // the "sys" message is number 2 although it came fourth.
    ASSERT_TRUE(pump_until(seen.size() + 4));
    EXPECT_EQ(member(find("room_message", 0)->value, "name"), JsonValue("Ann"));
    EXPECT_EQ(member(find("room_message", 1)->value, "name"), JsonValue("Bo")) << "the @joined message names itself";
    EXPECT_EQ(member(find("room_fast")->value, "name"), JsonValue("Bo"));
    EXPECT_EQ(member(find("room_fast")->value, "data"), JsonValue(room_client::JsonArray{1.5}));
    EXPECT_EQ(member(find("room_message", 2)->value, "from"), JsonValue(nullptr));
    EXPECT_EQ(member(find("room_message", 2)->value, "name"), JsonValue(nullptr));

    // Data nested past any reader's depth is an error of that frame, not a crash.
    server.send(R"({"t":"message","room":"new","seq":4,"kind":"deep","data":)" + std::string(100'000, '[') +
                std::string(100'000, ']') + "}");
    // The connection must survive the bad frame, as the steps below go on using it.
    ASSERT_TRUE(pump_until(seen.size() + 1));
    EXPECT_EQ(seen.back().name, "room_error");

    // Nothing is confirmed for a send, so one direct pump is enough and the check is made at the
    // server. The join was the first frame it got, which makes this the second.
    queue(kGame, {RoomCommand::Send{"new", "chat", JsonObject{{"x", 1}}, false}});
    rooms.pump(world, permission);
    ASSERT_TRUE(server.wait_for_messages(2));
    EXPECT_NE(server.messages().back().find(R"("kind":"chat")"), std::string::npos) << server.messages().back();

    // A room left gets nothing more, fast data included.
    server.send(R"({"t":"left","room":"new","reason":"kicked"})");
    server.send(R"({"t":"fast","room":"new","from":"a","kind":"pos","data":1})");
    // This error is a marker. Frames are handled in order, so once "after" has arrived, the fast
    // message before it has been dealt with too, and its absence means it was dropped and not
    // merely late.
    server.send(R"({"t":"error","room":null,"error":"after"})");
    ASSERT_TRUE(pump_until(seen.size() + 2));
    EXPECT_EQ(seen[seen.size() - 2].name, "room_left");
    EXPECT_EQ(member(seen.back().value, "error"), JsonValue("after"));
    // Index 0 is the fast message from before the room was left; a second one would be the one
    // sent after it.
    EXPECT_FALSE(find("room_fast", 1));

    // Losing the connection must tell the mod and also take it off the World's online list.
    server.close();
    ASSERT_TRUE(pump_until(seen.size() + 1));
    EXPECT_TRUE(find("room_offline"));
    EXPECT_TRUE(world.rooms_online.empty());
}

TEST_F(RoomsManagerTest, AFrameTakesWhatItHasTimeForAndLaterFramesTheRestInOrder) {
    queue(kGame, {RoomCommand::Join{"new"}});
    ASSERT_TRUE(pump_until(2));  // room_online, room_joined
    seen.clear();
    constexpr int kBurst = 3000;
    // Pads each message to about 2 KB (1001 zeros with their commas), so that the 3000 messages
    // make some 6 MB, more than one pump should get through.
    std::string pad = "[0";
    for (int i = 0; i < 1000; ++i) pad += ",0";
    pad += "]";
    // Numbers the messages from 1 to 3000 and then keeps sending acks, which carry no numbered
    // data, until the flood is stopped.
    server.flood([pad, n = 0]() mutable {
        ++n;
        return n <= kBurst ? R"({"t":"message","room":"new","seq":1,"kind":"k","data":{"n":)" + std::to_string(n) +
                                 R"(,"pad":)" + pad + "}}"
                           : std::string(R"({"t":"ack","room":"new","id":0})");
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.flooded() < kBurst && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the client reads them all meanwhile

    // A single direct pump, so that what one frame took can be counted. Its events stay in the
    // World, and the first round of pump_until collects them ahead of the later ones, which keeps
    // the order intact.
    rooms.pump(world, permission);
    const std::size_t first = world.incoming_events.size();
    EXPECT_GT(first, 0u);
    // The bound is half the burst, 1500 messages. The exact share depends on the machine's speed,
    // so only a clear remainder is asked for.
    EXPECT_LT(first, std::size_t{kBurst} / 2) << "one frame took them all";
    ASSERT_TRUE(pump_until(kBurst));
    // An empty generator ends the stream of acks.
    server.flood({});
    // The generator counts before it writes, so the message at index i carries i + 1. A lost,
    // doubled or swapped message shows at the first index that differs.
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(member(member(seen[std::size_t(i)].value, "data"), "n"), JsonValue(i + 1)) << "message " << i;
}

TEST_F(RoomsManagerTest, FastMessagesKeepTheirPlaceAndLoseTheirNameWithTheRoom) {
    queue(kGame, {RoomCommand::Join{"new"}});
    ASSERT_TRUE(pump_until(2));  // room_online, room_joined
    seen.clear();
    server.send(R"({"t":"fast","room":"new","from":"a","kind":"pos","data":1})");
    server.send(R"({"t":"fast","room":"new","from":"a","kind":"shot","data":1})");
    server.send(R"({"t":"fast","room":"new","from":"a","kind":"shot","data":2})");
    server.send(R"({"t":"message","room":"new","seq":1,"from":"a","kind":"hit","data":null})");
    server.send(R"({"t":"left","room":"new","reason":"kicked"})");
    // All five frames were sent before the first pump here, so several can wait at once. That is
    // when merging or reordering would show.
    ASSERT_TRUE(pump_until(5));
    std::vector<std::string> order;
    for (const Seen& s : seen)
        order.push_back(s.name == "room_left" ? s.name : s.name + " " + std::get<std::string>(member(s.value, "kind").value));
    // Both "shot" messages must be there: fast messages of one kind are not folded into the
    // latest, and they don't overtake or fall behind the ordinary message after them.
    EXPECT_EQ(order, (std::vector<std::string>{"room_fast pos", "room_fast shot", "room_fast shot", "room_message hit",
                                               "room_left"}));
    EXPECT_EQ(member(seen[2].value, "data"), JsonValue(2));
    EXPECT_EQ(member(seen[0].value, "name"), JsonValue("Ann"));

    // Joined again but not confirmed yet: a fast message from the same sender has no name.
    confirm_joins = false;
    queue(kGame, {RoomCommand::Join{"new"}});
    // Counted before the pump that sends the join. Taken afterwards, the count might already
    // include it, and the wait would then be for a frame that never comes.
    const std::size_t joins = server.messages().size() + 1;
    rooms.pump(world, permission);
    // The server must have the new join before it sends the fast message, so that the message
    // falls between the request and a confirmation that isn't given.
    ASSERT_TRUE(server.wait_for_messages(joins));
    server.send(R"({"t":"fast","room":"new","from":"a","kind":"pos","data":3})");
    // Five events were collected above, so the sixth is this fast message. It is still delivered
    // while the join is open, but without the name "Ann" known from the earlier stay.
    ASSERT_TRUE(pump_until(6));
    EXPECT_EQ(seen.back().name, "room_fast");
    EXPECT_EQ(member(seen.back().value, "from"), JsonValue("a"));
    EXPECT_EQ(member(seen.back().value, "name"), JsonValue(nullptr)) << "names go with the room";
}

TEST_F(RoomsManagerTest, AnEventTooLargeForTheModsBudgetIsItsRoomError) {
    // 1 << 20 bytes is 1 MB, against about 2 MB of text in the message below.
    world.mod_memory_budget = 1 << 20;
    world.room_mods.emplace(kGame, 0);
    queue(kGame, {RoomCommand::Join{"new"}});
    ASSERT_TRUE(pump_until(2));  // room_online, room_joined
    // 2 MB in a thousand texts: few values, but twice the budget.
    const std::string text = '"' + std::string(2000, 'x') + '"';
    std::string items = text;
    // Starts at 1 because items already holds the first text, giving a thousand in all.
    for (int i = 1; i < 1000; ++i) items += "," + text;
    server.send(R"({"t":"message","room":"new","seq":1,"kind":"big","data":[)" + items + "]}");
    // The small message shows that the refusal costs only the large event: later ones are still
    // delivered to the same mod.
    server.send(R"({"t":"message","room":"new","seq":2,"kind":"small","data":[1]})");
    ASSERT_TRUE(pump_until(4));
    EXPECT_EQ(seen[2].name, "room_error");
    EXPECT_EQ(member(seen[2].value, "room"), JsonValue("new"));
    EXPECT_THAT(std::get<std::string>(member(seen[2].value, "error").value), testing::StartsWith("Out of memory"));
    EXPECT_EQ(seen[3].name, "room_message");
    EXPECT_EQ(member(seen[3].value, "kind"), JsonValue("small"));
    EXPECT_LT(world.memory_kept[0], std::int64_t{1} << 20) << "what the refused event held went back to the budget";
}

TEST_F(RoomsManagerTest, ABareNameGetsOneErrorPerCommandAndNoPermissionCheck) {
    // Three equal commands, to show that errors are not merged: each one gets its own.
    for (int i = 0; i < 3; ++i) queue("bare", {RoomCommand::List{}});
    rooms.pump(world, permission);
    // Read straight from the World after one pump, as these errors need no server and must be
    // there at once.
    ASSERT_EQ(world.incoming_events.size(), 3u);
    for (const auto& event : world.incoming_events) {
        EXPECT_EQ(event.mod, "bare");
        EXPECT_EQ(scripting::script_to_json(event.value),
                  JsonValue(JsonObject{{"room", nullptr}, {"error", std::string(scripting::kNeedsNamespace)}}));
    }
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(rooms.connected("bare"));
}

TEST_F(RoomsManagerTest, SignedOutRefusedPendingAndUnloading) {
    // Pending means that the answer isn't known yet, so commands wait: no event, and nothing sent.
    answer = {P::Pending{}};
    queue(kGame, {RoomCommand::Join{"new"}});
    queue(kGame, {RoomCommand::List{}});
    // Repeated pumps must neither drop the waiting commands nor queue them twice, so the count
    // stays at 2.
    for (int i = 0; i < 3; ++i) rooms.pump(world, permission);
    EXPECT_EQ(rooms.waiting(kGame), 2u);
    EXPECT_TRUE(world.incoming_events.empty());

    // The answer settles both waiting commands in the same pump with an error each, and also asks
    // the app to show the account page.
    answer = {P::SignedOut{}};
    rooms.pump(world, permission);
    ASSERT_EQ(world.incoming_events.size(), 2u);
    EXPECT_EQ(member(scripting::script_to_json(world.incoming_events[0].value), "error"),
              JsonValue(std::string(scripting::kSignInToPlay)));
    EXPECT_TRUE(world.app_flags.show_account);
    world.incoming_events.clear();

    // Refused with only an open connection: one error, the connection closed.
    answer = {P::Session{server.url(), "tok"}};
    queue(kGame, {RoomCommand::Join{"new"}});
    // One pump counts as connected already; the test does not wait for room_online here.
    rooms.pump(world, permission);
    ASSERT_TRUE(rooms.connected(kGame));
    answer = {P::Refused{"you didn't allow @test/game to play online"}};
    // With no command queued, nothing prompts a permission check, so the refusal is noticed only
    // when the manager next checks by itself. Hence the loop, with 5 s as its limit.
    const auto start = std::chrono::steady_clock::now();
    const auto errors = [&] {
        return std::ranges::count_if(world.incoming_events, [](const auto& e) { return e.name == "room_error"; });
    };
    while (errors() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        rooms.pump(world, permission);  // a full check comes within a second
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The open connection may have delivered room_online or room_joined meanwhile. They are
    // removed so that the count is of errors alone.
    std::erase_if(world.incoming_events, [](const auto& e) { return e.name != "room_error"; });
    ASSERT_EQ(world.incoming_events.size(), 1u);
    EXPECT_FALSE(rooms.connected(kGame));

    // Unloading a connected mod: no event, and it no longer reads as online.
    answer = {P::Session{server.url(), "tok"}};
    queue(kGame, {RoomCommand::Join{"new"}});
    world.incoming_events.clear();
    // seen is still empty at this point, because the steps above read the World's events directly,
    // so 2 means just these two events.
    ASSERT_TRUE(pump_until(2));  // room_online, room_joined
    ASSERT_FALSE(world.rooms_online.empty());
    seen.clear();
    // The list leaves out the connected mod, which is how the manager learns that it was unloaded.
    // No pump follows: the connection and the online entry must be gone when the call returns.
    rooms.retain_mods({"bare"}, world);
    EXPECT_FALSE(rooms.connected(kGame));
    EXPECT_TRUE(world.rooms_online.empty());
    EXPECT_TRUE(world.incoming_events.empty());
}

}  // namespace
