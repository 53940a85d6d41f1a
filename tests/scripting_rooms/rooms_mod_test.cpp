// A mod's whole road online: its rooms calls in the real script host, the rooms manager, a
// real connection to the loopback room server, and the answers at its on_room_* handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "mod_host.h"
#include "room_server.h"
#include "scripting/rooms.h"

namespace {

using P = scripting::OnlinePermission;

// Each handler logs one line for the test to wait for. The send sits in on_room_joined, so the
// last message can only arrive after create, join and send have all worked. The offline handler
// logs rooms::online() to show what a script reads at that moment.
constexpr std::string_view kGameMod = R"(
pub fn init() { println!("me {:?}", rooms::me()); rooms::list(); rooms::create("Hall", 1000); }
pub fn on_rooms(list) { println!("rooms {}", list.len()); }
pub fn on_room_created(room) { println!("created {} {}", room.room, room.capacity); }
pub fn on_room_online(flag) { println!("online {}", rooms::online()); }
pub fn on_room_joined(room) {
    println!("joined {} {:?}", room.room, room.names.get("a"));
    rooms::send(room.room, "hello", #{ n: 1 });
}
pub fn on_room_message(m) { println!("message {:?} {:?} {}", m.from, m.name, m.kind); }
pub fn on_room_offline(text) { println!("offline {}", rooms::online()); }
)";

// The capacity printed by on_room_created comes from this answer, so "created r1 256" shows the
// server's figure and not the 1000 the script asked for.
constexpr std::string_view kRoom =
    R"({"experience":"@test/game","id":"r1","name":"Hall","capacity":256,"members":["a"],"names":{"a":"Ann"}})";

TEST(RoomsMod, ListCreateJoinSendAndReceiveThroughTheHandlers) {
    RoomServer server;
    server.respond_with([](const std::string& received) -> std::vector<std::string> {
        // The responder plays the server's half: a join is confirmed, and any send is answered
        // with an @joined message from "b", whose data supplies the name Bo.
        if (received.starts_with(R"({"t":"join")"))
            return {R"({"t":"joined","room":)" + std::string(kRoom) + R"(,"at":{"run":1,"seq":0},"resumed":false,"observer":false})"};
        if (received.starts_with(R"({"t":"send")"))
            return {R"({"t":"message","room":"r1","seq":1,"from":"b","kind":"@joined","data":{"name":"Bo"}})"};
        return {};
    });
    server.serve_http([](const SeenUpgrade& request, const std::string&) -> std::pair<unsigned, std::string> {
        // An empty list, so on_rooms logs "rooms 0"; the create then answers with the room itself.
        if (request.target.starts_with("/api/v1/rooms?")) return {200, "[]"};
        if (request.target == "/api/v1/rooms") return {201, std::string(kRoom)};
        return {404, ""};
    });

    ModHost host;
    host.write_mod("@test/game/mod.rn", kGameMod);
    host.start();
    scripting::RoomsManager rooms;
    const scripting::PermissionFn permission = [&](std::string_view) { return P{P::Session{server.url(), "tok"}}; };
    std::vector<std::string> lines;
    // lines keeps everything logged so far, so a line that came earlier is found at once and the
    // order of the waits doesn't matter. The 10 s are for each line and are not extended by other
    // lines.
    const auto until = [&](const std::string& line) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::ranges::find(lines, line) == lines.end() && std::chrono::steady_clock::now() < give_up) {
            // The frame runs the script first, so that its calls are queued for the pump below.
            // What the pump brings back reaches the handlers in the next round's frame.
            host.frame();
            rooms.retain_mods(host.world.mod_names, host.world);
            rooms.pump(host.world, permission);
            for (std::string& l : host.logged()) lines.push_back(std::move(l));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::ranges::find(lines, line) != lines.end();
    };
    // The list, the create and the join are requests of their own, each answered when it is.
    for (const char* line : {"[@test/game] message \"b\" \"Bo\" @joined", "[@test/game] me None",
                             "[@test/game] rooms 0", "[@test/game] created r1 256", "[@test/game] online true",
                             "[@test/game] joined r1 Some(\"Ann\")"})
        EXPECT_TRUE(until(line)) << line << "\n" << testing::PrintToString(lines);
    // Looks through all frames, since the join comes before the send. The kind and the data must
    // be in the same frame.
    bool sent = false;
    for (const std::string& text : server.messages())
        sent = sent || (text.find(R"("kind":"hello")") != std::string::npos && text.find(R"("data":{"n":1})") != std::string::npos);
    EXPECT_TRUE(sent) << testing::PrintToString(server.messages());

    const auto creates = server.upgrades();
    // An exact match on the target: the list request carries a query and so can't be mistaken for
    // the create.
    const auto post = std::ranges::find(creates, std::string("/api/v1/rooms"), &SeenUpgrade::target);
    EXPECT_NE(post, creates.end());

    server.close();
    // The logged value is false, so the World's online list must be updated before the handler
    // runs.
    EXPECT_TRUE(until("[@test/game] offline false")) << testing::PrintToString(lines);
}

}  // namespace
