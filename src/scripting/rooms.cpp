/*
 * Runs the frame-by-frame traffic between mods and their room connections. `pump` sorts the
 * World's room commands into `queued_` by mod, and `act` turns a mod's permission answer into an
 * opened, kept or closed entry in `clients_`, handing over or dropping what was queued.
 * `take_round` then pulls events out of the connections, `deliver` turns each into a named JSON
 * value, and the resulting ModEventBuild stays in the connection until it is wholly made.
 * `rooms_online` in the World is changed along the way, so scripts can ask about it without
 * reaching a connection.
 */
#include "scripting/rooms.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/world/world.h"
#include "protocol/names.h"
#include "rune/error.h"

namespace scripting {
namespace {

using room_client::JsonObject;
using room_client::JsonValue;
using room_client::RoomClient;
using room_client::RoomCommand;
using room_client::RoomEvent;

// Joins several lambdas into one visitor, so `std::visit` picks the one whose parameter matches
// the alternative held. The visits below have no catch-all lambda, so an alternative added to a
// variant must get its own branch here before the code compiles.
template <typename... F>
struct Overload : F... {
    using F::operator()...;
};

// Takes the command by value so that the payload of a send can be moved into the client instead of
// copied.
void hand_over(RoomClient& client, RoomCommand command) {
    std::visit(Overload{
                   [&](RoomCommand::List&) { client.list(); },
                   [&](RoomCommand::Create& c) { client.create(c.name, c.capacity); },
                   [&](RoomCommand::Join& c) { client.join(c.room); },
                   [&](RoomCommand::Watch& c) { client.watch(c.room); },
                   [&](RoomCommand::Leave& c) { client.leave(c.room); },
                   [&](RoomCommand::Close& c) { client.close(c.room); },
                   [&](RoomCommand::Send& c) {
                       if (c.fast) client.send_fast(c.room, c.kind, std::move(c.data));
                       else client.send(c.room, c.kind, std::move(c.data));
                   },
                   [&](RoomCommand::Reconnect&) { client.reconnect(); },
                   // Only the handle itself makes these.
                   [](RoomCommand::SetToken&) {},
                   [](RoomCommand::Stop&) {},
               },
               command.value);
}

// Removes the mod wherever it stands in the list and does nothing when it is absent, so callers
// need not check first.
void mark_offline(engine::world::World& world, const std::string& mod) { std::erase(world.rooms_online, mod); }

JsonValue optional_text(const std::optional<std::string>& text) { return text ? JsonValue(*text) : JsonValue(nullptr); }

}  // namespace

// Counts only commands still held here, as while permission is pending; once `act` has handed them
// to a client they no longer show.
std::size_t RoomsManager::waiting(std::string_view mod) const {
    const auto found = queued_.find(std::string(mod));
    return found == queued_.end() ? 0 : found->second.size();
}

// A mod that is still in `loaded` keeps its connection, its queue and a half-made event untouched.
void RoomsManager::retain_mods(const std::vector<std::string>& loaded, engine::world::World& world) {
    const auto unloaded = [&](const std::string& mod) { return std::ranges::find(loaded, mod) == loaded.end(); };
    std::erase_if(clients_, [&](const auto& entry) { return unloaded(entry.first); });
    std::erase_if(queued_, [&](const auto& entry) { return unloaded(entry.first); });
    std::erase_if(world.rooms_online, unloaded);
}

void RoomsManager::pump(engine::world::World& world, const PermissionFn& permission) {
    // The exchange leaves the World's list empty before the loop, so each command is taken once.
    // One from a mod without a valid namespaced id is never queued; it is answered with its own
    // error straight away.
    for (auto& [mod, command] : std::exchange(world.room_commands, {})) {
        if (protocol::is_valid_experience_id(mod)) queued_[mod].push_back(std::move(command));
        else report_room_error(mod, world, kNeedsNamespace, 1);
    }

    const Clock::time_point now = now_();
    // Mods with queued commands are asked about on every pump, merely connected ones once a
    // second, which is how a withdrawn permission or new token reaches an idle connection. After a
    // full check at 0 s, a pump at 0.5 s asks only for queued mods and one at 1 s asks for both.
    // The first pump has no earlier check and so is a full one.
    const bool full_check = !last_full_check_ || now - *last_full_check_ >= std::chrono::seconds(1);
    if (full_check) last_full_check_ = now;

    // The names are copied out first because `act` erases from `queued_` and `clients_`, which
    // would invalidate an iterator walking either map.
    std::vector<std::string> to_check;
    to_check.reserve(queued_.size() + (full_check ? clients_.size() : 0));
    for (const auto& entry : queued_) to_check.push_back(entry.first);
    // Mods already listed for their commands are skipped, so permission is asked at most once per
    // mod in a pump.
    if (full_check)
        for (const auto& entry : clients_)
            if (!queued_.contains(entry.first)) to_check.push_back(entry.first);
    for (const std::string& mod : to_check) act(world, mod, permission(mod));

    // While the mods still have events of earlier frames to handle, no more are taken.
    if (!world.incoming_events.empty()) return;
    // Errors reported earlier in this same pump also count as unhandled events, so reaching this
    // line means that none were queued. The deadline reads the real clock rather than `now_`,
    // since it measures work actually done.
    const Clock::time_point give_up = Clock::now() + kRoomWorkPerFrame;
    while (take_round(world, give_up) && Clock::now() < give_up) {}
}

// One round gives every connection a turn at a single event, so a busy one cannot push its second
// event ahead of another's first. A large event may use the time up to `give_up`; the connections
// after it still get one slice each.
bool RoomsManager::take_round(engine::world::World& world, Clock::time_point give_up) {
    bool any = false;
    for (auto& [mod, connection] : clients_) {
        // An event the system has no memory for is that mod's error, not the app's end.
        try {
            // A new event is taken only when the previous one is finished, which keeps each
            // connection's events in order. `deliver` applies its effects on `rooms_online` and
            // `room_names_` now, before the script value is made.
            if (!connection.making)
                if (std::optional<RoomEvent> event = connection.client.take_event())
                    connection.making.emplace(deliver(world, mod, std::move(*event)));
            if (!connection.making) continue;
            any = true;
            if (connection.making->run_until(world, give_up)) connection.making.reset();
        } catch (const std::bad_alloc&) {
            // The event is dropped rather than tried again, so the next round goes on with the one
            // after it.
            connection.making.reset();
            report_room_error(mod, world, rune::err::memory_refused().message, 1);
        }
    }
    return any;
}

// Applies one permission answer to one mod. A pending answer changes nothing: the commands stay
// queued, so the mod is asked about again on the next pump, and an open connection stays open.
void RoomsManager::act(engine::world::World& world, const std::string& mod, OnlinePermission answer) {
    // Empties the mod's queue and removes its entry, so the mod is no longer asked about for its
    // commands; gives an empty list when there was none.
    const auto take_queued = [&] {
        std::vector<RoomCommand> commands;
        if (auto found = queued_.find(mod); found != queued_.end()) {
            commands = std::move(found->second);
            queued_.erase(found);
        }
        return commands;
    };
    const auto open = [&](const std::string& server_url, const std::string& token) {
        // A connection belongs to one server address. When the address changes, the old connection
        // goes, along with any event half made in it, and a new one is opened below.
        if (auto found = clients_.find(mod); found != clients_.end() && found->second.server_url != server_url)
            clients_.erase(found);
        auto found = clients_.find(mod);
        if (found == clients_.end())
            found = clients_
                        .emplace(mod, Connection{RoomClient::connect(server_url, token, mod, settings_), server_url,
                                                 std::nullopt})
                        .first;
        // The token is passed on at each check, so a renewed one reaches a connection that is
        // already open. It goes in before the queued commands.
        found->second.client.set_token(token);
        for (RoomCommand& command : take_queued()) hand_over(found->second.client, std::move(command));
    };
    std::visit(Overload{
                   [&](const OnlinePermission::Session& s) { open(s.server_url, s.token); },
                   [&](const OnlinePermission::Grant& g) { open(g.server_url, g.token); },
                   [](const OnlinePermission::Pending&) {},
                   [&](const OnlinePermission::Refused& r) {
                       // Three queued commands give three errors; none queued but a connection
                       // closed gives one, as `report_room_error` raises 0 to 1; with neither, the
                       // mod hears nothing.
                       const std::size_t count = take_queued().size();
                       const bool closed = clients_.erase(mod) > 0;
                       if (count > 0 || closed) report_room_error(mod, world, r.reason, count);
                       mark_offline(world, mod);
                   },
                   [&](const OnlinePermission::SignedOut&) {
                       // Being signed out is reported, and the account view asked for, only when
                       // the mod had commands waiting. A connection closed without any goes
                       // quietly.
                       if (const std::size_t count = take_queued().size(); count > 0) {
                           world.app_flags.show_account = true;
                           report_room_error(mod, world, kSignInToPlay, count);
                       }
                       clients_.erase(mod);
                       mark_offline(world, mod);
                   },
               },
               answer.value);
}

// Finds the name for a sender in what `deliver` has stored for the room. A missing sender, an
// unknown room and an unknown id all give none, which scripts see as a null `name`.
std::optional<std::string> RoomsManager::sender_name(const std::string& room,
                                                     const std::optional<std::string>& from) const {
    if (!from) return std::nullopt;
    const auto names = room_names_.find(room);
    if (names == room_names_.end()) return std::nullopt;
    const std::string* name = names->second.find(*from);
    if (!name) return std::nullopt;
    return *name;
}

// Updates the shared state for one event, then builds the JSON its handler gets. The event is
// owned here, so its parts are moved out; whatever is needed twice must be copied or used before
// the move.
ModEventBuild RoomsManager::deliver(engine::world::World& world, const std::string& mod, RoomEvent event) {
    const auto message = [&](std::string room, const std::optional<std::string>& from, std::string kind,
                             JsonValue data, std::optional<std::string> announced = std::nullopt) {
        // The name is looked up before `room` is moved into the object below; afterwards the key
        // for the search would be gone.
        JsonValue name = optional_text(announced ? announced : sender_name(room, from));
        return JsonValue(JsonObject{{"room", std::move(room)},
                                    {"from", optional_text(from)},
                                    {"name", std::move(name)},
                                    {"kind", std::move(kind)},
                                    {"data", std::move(data)}});
    };
    const auto make = [&](std::string_view name, JsonValue value) {
        return ModEventBuild(mod, std::string(name), std::move(value));
    };
    return std::visit(
        Overload{
            [&](RoomEvent::Online&) {
                // The check keeps a mod from being listed twice when it comes online again without
                // having been marked offline.
                if (std::ranges::find(world.rooms_online, mod) == world.rooms_online.end())
                    world.rooms_online.push_back(mod);
                return make("room_online", true);
            },
            [&](RoomEvent::Offline& e) {
                mark_offline(world, mod);
                return make("room_offline", std::move(e.text));
            },
            [&](RoomEvent::Rooms& e) {
                room_client::JsonArray rooms;
                rooms.reserve(e.rooms.size());
                for (room_client::Room& room : e.rooms) rooms.emplace_back(room_to_value(std::move(room)));
                return make("rooms", std::move(rooms));
            },
            [&](RoomEvent::Created& e) {
                // The id is copied before the room is moved away, because the value carries it
                // twice: as `id`, like any room, and as `room`, like the other events about one
                // room.
                std::string id = e.room.id;
                JsonObject value = room_to_value(std::move(e.room));
                value.insert_or_assign("room", std::move(id));
                return make("room_created", std::move(value));
            },
            [&](RoomEvent::Joined& e) {
                // Joining replaces the names kept from an earlier stay in the room, so none from
                // then linger. This must read `e.room` before it is moved below.
                room_names_.insert_or_assign(e.room.id, RoomNames(e.room.names));
                std::string id = e.room.id;
                JsonObject value = room_to_value(std::move(e.room));
                value.insert_or_assign("room", std::move(id));
                value.insert_or_assign("state", e.state ? std::move(*e.state) : JsonValue(nullptr));
                value.insert_or_assign("resumed", e.resumed);
                value.insert_or_assign("observer", e.observer);
                return make("room_joined", std::move(value));
            },
            [&](RoomEvent::Message& e) {
                RoomNames& names = room_names_[e.room];
                // The announcement carries its name even when the room keeps no more names.
                std::optional<std::string> announced;
                // A name is learned only from an "@joined" message with a sender and an object
                // holding a text `name`. Anything else passes through as an ordinary message, its
                // name looked up among those stored.
                if (e.kind == "@joined" && e.from)
                    if (const auto* data = std::get_if<JsonObject>(&e.data.value))
                        if (const auto field = data->find("name"); field != data->end())
                            if (const auto* name = std::get_if<std::string>(&field->second.value)) {
                                names.set(*e.from, *name);
                                announced = *name;
                            }
                return make("room_message", message(std::move(e.room), e.from, std::move(e.kind), std::move(e.data),
                                                    std::move(announced)));
            },
            [&](RoomEvent::Fast& e) {
                return make("room_fast", message(std::move(e.room), e.from, std::move(e.kind), std::move(e.data)));
            },
            [&](RoomEvent::Left& e) {
                // The names are erased while `e.room` still holds the id; the next line moves it
                // out.
                room_names_.erase(e.room);
                return make("room_left", JsonObject{{"room", std::move(e.room)}, {"reason", std::move(e.reason)}});
            },
            [&](RoomEvent::Error& e) {
                return make("room_error", JsonObject{{"room", optional_text(e.room)}, {"error", std::move(e.error)}});
            },
        },
        event.value);
}

}  // namespace scripting
