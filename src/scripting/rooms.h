#pragma once
// The multiplayer rooms of the running mods: the run loop owns one RoomsManager, which hands
// each mod's queued room commands to that mod's own connection once the mod may play online,
// and turns what the connections report into script events for that mod alone.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.h"
#include "room_client/room_client.h"
#include "rune/module.h"
#include "scripting/room_names.h"
#include "scripting/room_values.h"

namespace engine::world {
struct World;
}

namespace scripting {

// Whether one mod may go online now, and with which credential. Tokens are passed on, never
// logged or shown.
struct OnlinePermission {
    struct Session {
        std::string server_url, token;
        bool operator==(const Session&) const = default;
    };
    struct Grant {
        std::string server_url, token;
        bool operator==(const Grant&) const = default;
    };
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    struct Refused {
        std::string reason;
        bool operator==(const Refused&) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    std::variant<Session, Grant, Pending, Refused, SignedOut> value;
    bool operator==(const OnlinePermission&) const = default;
};

using PermissionFn = std::function<OnlinePermission(std::string_view mod)>;

inline constexpr std::string_view kNeedsNamespace = "online rooms need a mod in a namespace, like @you/game";
inline constexpr std::string_view kSignInToPlay = "sign in to play online";
// How long a frame goes on taking the connections' events, their conversion to script values
// included, and, apart, how long the mods' update goes on handling them; what is left waits
// for the next frame, in order (a large event's script value half made), and the connections
// read no further meanwhile, so a flooding server cannot hold up the frame or fill memory.
inline constexpr std::chrono::milliseconds kRoomWorkPerFrame{4};

// The script event `event` for the mod `mod` alone, made from room JSON a slice at a time under
// the memory budget of the mod that queued room commands by that name. Once made it waits in the
// World for that mod's next update; when it does not fit, the mod gets a "room_error" about the
// event's room with the budget's message instead.
class ModEventBuild {
public:
    ModEventBuild(std::string mod, std::string event, room_client::JsonValue value);
    // Makes more of it until `give_up`, at least one slice; true once it waits in the World.
    bool run_until(engine::world::World& world, std::chrono::steady_clock::time_point give_up);

private:
    std::string mod_, event_;
    room_client::JsonValue room_;  // the event's `room` member, for its error
    RoomValueBuild build_;
};

class RoomsManager {
public:
    using Clock = std::chrono::steady_clock;

    // Tests hand in their own monotonic clock and connection settings.
    explicit RoomsManager(std::function<Clock::time_point()> now = &Clock::now,
                          room_client::ConnectionSettings settings = {})
        : now_(std::move(now)), settings_(std::move(settings)) {}

    // Forgets every mod not loaded: its connection stops, its waiting commands vanish and it no
    // longer reads as online (so a reloaded mod is not online without a connection). No event.
    void retain_mods(const std::vector<std::string>& loaded, engine::world::World& world);
    // Takes the World's room commands, asks each mod's permission, feeds the connections and
    // queues what they report as script events, each connection's in arrival order, for at
    // most kRoomWorkPerFrame beyond one slice per connection; none while the World still holds
    // script events that the mods have not handled.
    void pump(engine::world::World& world, const PermissionFn& permission);

    bool connected(std::string_view mod) const { return clients_.contains(std::string(mod)); }
    std::size_t waiting(std::string_view mod) const;

private:
    struct Connection {
        room_client::RoomClient client;
        std::string server_url;
        std::optional<ModEventBuild> making;  // its oldest event not yet made into a script value
    };
    void act(engine::world::World& world, const std::string& mod, OnlinePermission answer);
    // Makes more of one event of every connection that has one, until `give_up`; false when none
    // had any.
    bool take_round(engine::world::World& world, Clock::time_point give_up);
    ModEventBuild deliver(engine::world::World& world, const std::string& mod, room_client::RoomEvent event);
    std::optional<std::string> sender_name(const std::string& room, const std::optional<std::string>& from) const;

    std::function<Clock::time_point()> now_;
    room_client::ConnectionSettings settings_;
    std::unordered_map<std::string, Connection> clients_;
    std::unordered_map<std::string, std::vector<room_client::RoomCommand>> queued_;
    std::unordered_map<std::string, RoomNames> room_names_;
    std::optional<Clock::time_point> last_full_check_;
};

// The "rooms" script module: eleven functions, registered by name alone.
base::Result<rune::Module> register_rooms_module();

// `value` as the script event `event` for the mod `mod` alone, made at once (see ModEventBuild).
void queue_mod_event(engine::world::World& world, std::string_view mod, std::string_view event,
                     room_client::JsonValue value);
// The object scripts see for a room.
room_client::JsonObject room_to_value(room_client::Room room);
// max(count, 1) "room_error" events without a room: one per refused command, or one for a
// connection that was closed.
void report_room_error(std::string_view mod, engine::world::World& world, std::string_view error, std::size_t count);

// Script data as room JSON; a value that is no JSON is null.
room_client::JsonValue script_to_json(const rune::Value& value);
// Room JSON as a script value.
rune::Value json_to_script(const room_client::JsonValue& value);

}  // namespace scripting
