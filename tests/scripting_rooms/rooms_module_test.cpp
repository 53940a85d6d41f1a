// The rooms script functions: what each call queues, and its argument errors.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/world/world.h"
#include "script_host.h"
#include "scripting/rooms.h"

namespace {

using room_client::JsonObject;
using room_client::JsonValue;
using room_client::RoomCommand;

// Small wrappers, so that a test can pass one argument of any type from C++. Values that are
// easier to write in script, such as a closure or a nested object, are built in the script itself.
constexpr std::string_view kModuleScript = R"(
pub fn create(capacity) { rooms::create("Hall", capacity) }
pub fn join_number() { rooms::join(5) }
pub fn send_closure() { rooms::send("r", "k", || 1) }
pub fn send_object() { rooms::send_fast("r", "k", #{ a: 1, b: "x", c: [true, ()] }) }
pub fn online() { rooms::online() }
pub fn me() { rooms::me() }
pub fn join(x) { rooms::join(x) }
pub fn watch(x) { rooms::watch(x) }
pub fn leave(x) { rooms::leave(x) }
pub fn close(x) { rooms::close(x) }
pub fn create_named(name) { rooms::create(name, 2) }
pub fn send_to(room, kind) { rooms::send(room, kind, 1) }
pub fn send_fast_to(room, kind) { rooms::send_fast(room, kind, 1) }
pub fn list_with_argument() { rooms::list(1) }
pub fn every_command() {
    rooms::list(); rooms::join("a"); rooms::watch("b"); rooms::leave("c"); rooms::close("d"); rooms::reconnect();
}
)";

struct RoomsModuleTest : ::testing::Test {
    // The calls read the mod's name from the World. It is set here because no mod is being loaded
    // that would do it.
    RoomsModuleTest() { world.current_mod_name = "@test/game"; }
    engine::world::World world;
    ScriptHost host{kModuleScript};
};

TEST_F(RoomsModuleTest, CapacityIsClampedAndAFloatQueuesNothing) {
    // Whole numbers outside 1 to 256 are moved to the nearer end: 0 and -5 become 1, 1000 becomes
    // 256, and 7 stays.
    for (const auto& [given, queued] : {std::pair<int64_t, uint16_t>{0, 1}, {-5, 1}, {1000, 256}, {256, 256}, {7, 7}}) {
        ASSERT_TRUE(host.call(world, "create", {rune::Value::i64(given)})) << given;
        ASSERT_EQ(world.room_commands.size(), 1u);
        const auto& [mod, command] = world.room_commands.front();
        EXPECT_EQ(mod, "@test/game");
        ASSERT_TRUE(std::holds_alternative<RoomCommand::Create>(command.value));
        EXPECT_EQ(std::get<RoomCommand::Create>(command.value).capacity, queued) << given;
        EXPECT_EQ(std::get<RoomCommand::Create>(command.value).name, "Hall");
        // Emptied each round so that the size check and front() speak of this round's command
        // only.
        world.room_commands.clear();
    }
    // A float is refused, not rounded to 2 or 3, and the error names the type that was expected.
    const auto failed = host.call(world, "create", {rune::Value::f64(2.5)});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("i64"), std::string::npos) << failed.error();
    EXPECT_FALSE(host.call(world, "join_number"));
    EXPECT_TRUE(world.room_commands.empty());
}

TEST_F(RoomsModuleTest, WrongArgumentsFailTheCallAndQueueNothing) {
    const rune::Value number = rune::Value::i64(5);
    // Each case must fail before anything is queued. UINT64_MAX is a whole number but doesn't fit
    // an i64, so it is an error and is not clamped to 256 like 1000. The list case passes no
    // argument here because its script function adds the surplus one itself.
    const struct {
        const char* function;
        std::vector<rune::Value> args;
    } cases[] = {
        {"join", {number}},
        {"watch", {rune::Value::unit()}},
        {"leave", {rune::Value::f64(1.5)}},
        {"close", {rune::Value::boolean(true)}},
        {"create_named", {number}},
        {"create", {rune::Value::u64(UINT64_MAX)}},
        {"send_to", {number, number}},
        {"send_fast_to", {rune::Value::unit(), rune::Value::unit()}},
        {"list_with_argument", {}},
    };
    // The queue is never cleared in this loop, so a command left by one case would fail the checks
    // of the later ones too.
    for (const auto& c : cases) {
        EXPECT_FALSE(host.call(world, c.function, c.args)) << c.function;
        EXPECT_TRUE(world.room_commands.empty()) << c.function;
    }
}

TEST_F(RoomsModuleTest, SendConvertsDataAndAFunctionGoesAsNull) {
    ASSERT_TRUE(host.call(world, "send_closure"));
    ASSERT_TRUE(host.call(world, "send_object"));
    ASSERT_EQ(world.room_commands.size(), 2u);
    const auto& plain = std::get<RoomCommand::Send>(world.room_commands[0].second.value);
    EXPECT_FALSE(plain.fast);
    // A closure has no JSON form. The call still succeeds and the message goes out with null as
    // its data.
    EXPECT_EQ(plain.data, JsonValue(nullptr));
    const auto& fast = std::get<RoomCommand::Send>(world.room_commands[1].second.value);
    EXPECT_TRUE(fast.fast);
    // Nested values keep their types on the way: the integer stays an integer, and the unit value
    // inside the array becomes null.
    EXPECT_EQ(fast.data, JsonValue(JsonObject{{"a", int64_t{1}}, {"b", "x"}, {"c", room_client::JsonArray{true, nullptr}}}));
}

TEST_F(RoomsModuleTest, EveryCommandInCallOrder) {
    ASSERT_TRUE(host.call(world, "every_command"));
    std::vector<std::size_t> kinds;
    for (const auto& [mod, command] : world.room_commands) kinds.push_back(command.value.index());
    // The numbers are positions in the command variant: list is 0, join 2, watch 3, leave 4, close
    // 5 and reconnect 7. Positions 1 and 6 belong to none of these calls. Reordering the variant's
    // alternatives breaks this test even if the functions still work.
    EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 2, 3, 4, 5, 7}));
}

TEST_F(RoomsModuleTest, OnlineAndMeReadTheWorld) {
    EXPECT_TRUE(host.call(world, "online")->is_false());
    // The mod's own name comes second, so the lookup must search the whole list and not just its
    // start.
    world.rooms_online = {"@test/other", "@test/game"};
    EXPECT_TRUE(host.call(world, "online")->is_true());
    // With no account id set, the script gets its empty value, not an empty text.
    EXPECT_EQ(scripting::script_to_json(*host.call(world, "me")), JsonValue(nullptr));
    world.account_id = "acc-1";
    EXPECT_EQ(scripting::script_to_json(*host.call(world, "me")), JsonValue("acc-1"));
}

TEST(RoomEvents, ReportRoomErrorQueuesOneAtLeast) {
    engine::world::World world;
    // A count of 0 still makes one error, so a failure with no command waiting is reported all the
    // same.
    scripting::report_room_error("@a/b", world, "nope", 0);
    EXPECT_EQ(world.incoming_events.size(), 1u);
    scripting::report_room_error("@a/b", world, "nope", 3);
    // One from the first call and three from the second, as reports add to the queue and don't
    // replace what is there.
    ASSERT_EQ(world.incoming_events.size(), 4u);
    for (const auto& event : world.incoming_events) {
        EXPECT_EQ(event.name, "room_error");
        EXPECT_EQ(scripting::script_to_json(event.value), JsonValue(JsonObject{{"room", nullptr}, {"error", "nope"}}));
    }
}

}  // namespace
