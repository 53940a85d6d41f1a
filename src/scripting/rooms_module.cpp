// The "rooms" script module and the helpers through which the rooms manager speaks to scripts.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "engine/world/api/native_fn.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "rune/error.h"
#include "rune/json.h"
#include "rune/memory.h"
#include "scripting/rooms.h"

namespace scripting {
namespace {

using room_client::JsonValue;
using room_client::RoomCommand;

// Copies the JSON tree by calling itself for each item, one call deep per level of nesting. Signed
// and unsigned integers are read separately, so a number above the i64 range, such as
// 18446744073709551615, keeps its value.
JsonValue from_rune_json(const rune::Json& json) {
    switch (json.type()) {
        case rune::Json::value_t::boolean: return json.get<bool>();
        case rune::Json::value_t::number_unsigned: return json.get<uint64_t>();
        case rune::Json::value_t::number_integer: return json.get<int64_t>();
        case rune::Json::value_t::number_float: return json.get<double>();
        case rune::Json::value_t::string: return json.get<std::string>();
        case rune::Json::value_t::array: {
            room_client::JsonArray items;
            items.reserve(json.size());
            for (const rune::Json& item : json) items.push_back(from_rune_json(item));
            return items;
        }
        case rune::Json::value_t::object: {
            room_client::JsonObject members;
            for (const auto& [key, item] : json.items()) members.insert_or_assign(key, from_rune_json(item));
            return members;
        }
        // JSON null ends here, and so does any kind without a case above.
        default: return nullptr;
    }
}

// Nothing here waits for a connection: the command is left with the World for the rooms manager. A
// refusal therefore reaches the script later as a "room_error" event, not as a failure of this
// call.
void push(RoomCommand command) {
    engine::world::with_world([&](engine::world::World& world) { world.push_room_command(std::move(command)); });
}

// A command that names one room by its id.
template <typename Command>
auto room_command() {
    // Fits commands that can be filled from the room id alone, since the braces set just that one
    // member.
    return [](std::string room) { push({Command{std::move(room)}}); };
}

// `fast` is captured by value because the returned lambda outlives this call. The data becomes
// JSON while the script's call runs, so changing the script value afterwards does not alter what
// is sent.
auto send_command(bool fast) {
    return [fast](std::string room, std::string kind, const rune::Value& data) {
        push({RoomCommand::Send{std::move(room), std::move(kind), script_to_json(data), fast}});
    };
}

}  // namespace

// A failed conversion makes the whole result null; no part of the value is kept.
JsonValue script_to_json(const rune::Value& value) {
    base::Result<rune::Json> json = rune::to_json(value);
    return json ? from_rune_json(*json) : JsonValue(nullptr);
}

rune::Value json_to_script(const JsonValue& value) {
    RoomValueBuild build(value);
    // With the latest possible time as the deadline, one call finishes the value, so `take` is
    // allowed right after it.
    build.run_until(std::chrono::steady_clock::time_point::max());
    return build.take();
}

// `build_` starts on a null because `value` must first be searched for its `room` member; moving
// it into the build at once would leave nothing to read. That member is copied, not moved, since
// the event itself still has to carry it.
ModEventBuild::ModEventBuild(std::string mod, std::string event, JsonValue value)
    : mod_(std::move(mod)), event_(std::move(event)), build_(nullptr) {
    if (const auto* members = std::get_if<room_client::JsonObject>(&value.value))
        if (const auto found = members->find("room"); found != members->end()) room_ = found->second;
    build_ = RoomValueBuild(std::move(value));
}

bool ModEventBuild::run_until(engine::world::World& world, std::chrono::steady_clock::time_point give_up) {
    // The budget's message when what is made does not fit there, or the system's memory is short;
    // what was made then goes back at once, under the same budget.
    const auto slice = [&]() -> base::Result<bool> {
        // The slice has three outcomes: true when the value is complete, false when more is left,
        // and a failure when memory ran out. A breach of the budget shows only after the slice has
        // run, so it is checked before `done` is believed.
        try {
            const bool done = build_.run_until(give_up);
            if (!rune::memory::breached()) return done;
            build_ = RoomValueBuild(nullptr);
            return base::fail(rune::memory::take_breach().message);
        } catch (const std::bad_alloc&) {
            build_ = RoomValueBuild(nullptr);
            return base::fail(rune::err::memory_refused().message);
        }
    };
    const auto owner = world.room_mods.find(mod_);
    // The slice runs under the budget of the mod that `room_mods` gives for this name; without an
    // entry there it runs under whatever scope the caller is in.
    const base::Result<bool> done =
        owner == world.room_mods.end() ? slice() : engine::world::under_mod_budget(world, owner->second, slice);
    // Unfinished is not a failure: the caller keeps this object and calls again, and the next
    // slice goes on from where this one stopped.
    if (done && !*done) return false;
    if (done) {
        // `take` moves the value out, so this object is spent once true has been returned;
        // `RoomsManager::take_round` discards it then.
        world.incoming_events.push_back({mod_, event_, build_.take()});
        return true;
    }
    // What did not fit is that mod's error, about the room the event was for.
    const JsonValue error(room_client::JsonObject{{"room", std::move(room_)}, {"error", done.error()}});
    // The error is made in one go and outside the mod's budget, which has just been found too
    // small. True is returned here as well, so the caller drops the event instead of trying it
    // again.
    world.incoming_events.push_back({mod_, "room_error", json_to_script(error)});
    return true;
}

// The result needs no look: without a deadline the single call ends either with the event or with
// its error in the World.
void queue_mod_event(engine::world::World& world, std::string_view mod, std::string_view event, JsonValue value) {
    ModEventBuild(std::string(mod), std::string(event), std::move(value))
        .run_until(world, std::chrono::steady_clock::time_point::max());
}

// Takes the room by value and empties it, so a caller that needs the id afterwards copies it
// first, as `RoomsManager::deliver` does.
room_client::JsonObject room_to_value(room_client::Room room) {
    room_client::JsonArray players;
    players.reserve(room.members.size());
    for (std::string& member : room.members) players.emplace_back(std::move(member));
    room_client::JsonObject names;
    // The hint only spares a search when the ids come in ascending order; any other order gives
    // the same object.
    for (auto& [id, name] : room.names) names.emplace_hint(names.end(), id, std::move(name));
    return {
        {"id", std::move(room.id)},
        {"name", std::move(room.name)},
        {"capacity", room.capacity},
        {"players", std::move(players)},
        {"names", std::move(names)},
        {"owner", room.owner_id ? JsonValue(std::move(*room.owner_id)) : JsonValue(nullptr)},
    };
}

void report_room_error(std::string_view mod, engine::world::World& world, std::string_view error, std::size_t count) {
    // The value is built once and copied for each event. A count of 0 gives one event and a count
    // of 3 gives three.
    const JsonValue value(room_client::JsonObject{{"room", nullptr}, {"error", std::string(error)}});
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) queue_mod_event(world, mod, "room_error", value);
}

// Commands return at once; the answers arrive later at the mod's `on_room_*` handlers.
base::Result<rune::Module> register_rooms_module() {
    using engine::world::api::native;
    // The names listed for a function stand in the same order and number as its lambda's
    // parameters; keep the two in step when changing one.
    const engine::world::api::NativeFn functions[] = {
        native("list", {}, {" Asks for the open rooms; they arrive at `on_rooms(list, state)`. Returns ()."},
               [] { push({RoomCommand::List{}}); }),
        native("create", {"name", "capacity"},
               {" Creates a room for `capacity` players (an integer, kept to 1..256) and joins it:",
                " `on_room_created`, then `on_room_joined`. Returns ()."},
               [](std::string name, int64_t capacity) {
                   // Clamping comes before the narrowing to 16 bits: 70000 becomes 256 and -5
                   // becomes 1, whereas a bare cast would turn 70000 into 4464.
                   const auto clamped = static_cast<uint16_t>(std::clamp<int64_t>(capacity, 1, 256));
                   push({RoomCommand::Create{std::move(name), clamped}});
               }),
        native("join", {"room"}, {" Joins the room with this id; `on_room_joined` says when. Returns ()."},
               room_command<RoomCommand::Join>()),
        native("watch", {"room"},
               {" Joins the room as an observer (`observer` is true in `on_room_joined`). Returns ()."},
               room_command<RoomCommand::Watch>()),
        native("leave", {"room"}, {" Leaves the room; `on_room_left` follows. Returns ()."},
               room_command<RoomCommand::Leave>()),
        native("close", {"room"},
               {" Leaves the room and closes it on the server: `on_room_left` with reason \"closed\".", " Returns ()."},
               room_command<RoomCommand::Close>()),
        native("send", {"room", "kind", "data"},
               {" Sends `data` (as JSON; null when it can't be) to everyone in the room, sent again after a",
                " reconnection: they get `on_room_message` with `#{ room, from, name, kind, data }`. Returns ()."},
               send_command(false)),
        native("send_fast", {"room", "kind", "data"},
               {" As `rooms::send`, but never sent again, for what the next one replaces (positions):",
                " `on_room_fast`. Returns ()."},
               send_command(true)),
        native("reconnect", {}, {" Opens the connection again after `on_room_offline`. Returns ()."},
               [] { push({RoomCommand::Reconnect{}}); }),
        native("online", {},
               {" True while the mod's connection is up (between `on_room_online` and `on_room_offline`)."},
               [] {
                   return engine::world::with_world([](const engine::world::World& world) {
                       // Reads the list that the rooms manager maintains, under the name of the
                       // mod now running, so the answer is as fresh as the manager's last pump and
                       // no connection is asked.
                       return std::ranges::find(world.rooms_online, world.current_mod_name) != world.rooms_online.end();
                   });
               }),
        native("me", {}, {" The signed-in account's id, `Some(id)`, or `None` when nobody is signed in."},
               [] {
                   return engine::world::with_world([](const engine::world::World& world) { return world.account_id; });
               }),
    };
    rune::Module module("rooms");
    // A failure to add the functions is returned from here, so a caller never receives a partly
    // filled module.
    TRY_VOID(engine::world::api::add_functions(module, functions));
    return module;
}

}  // namespace scripting
