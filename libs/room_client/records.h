#pragma once
// The records of the room protocol besides its frames: a room as the server describes it,
// a point in a room's message stream, the body that asks for a new room, and the readers of
// whole answer bodies.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/api_error.h"
#include "protocol/json.h"
#include "protocol/release.h"

namespace room_client {

// The most a room keeps of its members and of their display names, each: entries, and bytes
// of the texts added up, so that a server that names endless members cannot make the app
// keep or hand on endless lists.
inline constexpr size_t max_room_entries = 1024;
inline constexpr size_t max_room_entry_bytes = size_t{256} << 10;

struct Room {
    std::string experience;
    std::optional<protocol::ModAttribution> created_by_mod;
    std::optional<std::string> owner_id;
    std::string id;
    std::string name;
    uint16_t capacity = 0;
    std::vector<std::string> members;            // as sent, duplicates included
    std::map<std::string, std::string> names;    // display name by member id
    bool operator==(const Room&) const = default;
};

// Where a client resumes a room: `run` is the server's and goes back unchanged; `seq` is the
// highest message number of the room the client has seen.
struct Position {
    uint64_t run = 0;
    uint64_t seq = 0;
    bool operator==(const Position&) const = default;
};

struct CreateRoomRequest {
    std::string experience;
    std::string name;
    uint16_t capacity = 0;
};

// Readers of a room's members and names that apply the caps while the list is read, so that
// a room of endless members costs the reader no more than the members it keeps: the first
// members as sent that fit, and the first names in key order that fit.
struct CappedMembers {
    static protocol::json::Read<std::vector<std::string>> read(protocol::json::Reader& r);
    static void write(protocol::json::Writer& w, const std::vector<std::string>& members) {
        protocol::json::Codec<std::vector<std::string>>::write(w, members);
    }
};
struct CappedNames {
    static protocol::json::Read<std::map<std::string, std::string>> read(protocol::json::Reader& r);
    static void write(protocol::json::Writer& w, const std::map<std::string, std::string>& names) {
        protocol::json::Codec<std::map<std::string, std::string>>::write(w, names);
    }
};

// Whole bodies: one JSON value followed only by white space; errors end in their line and
// column. A list keeps its first rooms as sent, at most max_room_entries of them, while they
// count at most max_answer_values values: one for each room, member and name.
base::Result<std::vector<Room>> parse_rooms(std::string_view body);
base::Result<Room> parse_room(std::string_view body);
base::Result<protocol::ApiError> parse_api_error(std::string_view body);

}  // namespace room_client

template <>
struct protocol::json::RecordTraits<room_client::Room> {
    using R = room_client::Room;
    static constexpr std::string_view name = "Room";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("experience", &R::experience), optional("created_by_mod", &R::created_by_mod),
        optional("owner_id", &R::owner_id), required("id", &R::id), required("name", &R::name),
        required("capacity", &R::capacity),
        with_codec<room_client::CappedMembers>(required("members", &R::members)),
        with_codec<room_client::CappedNames>(defaulted("names", &R::names)));
};

template <>
struct protocol::json::RecordTraits<room_client::Position> {
    using R = room_client::Position;
    static constexpr std::string_view name = "Position";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("run", &R::run), required("seq", &R::seq));
};

template <>
struct protocol::json::RecordTraits<room_client::CreateRoomRequest> {
    using R = room_client::CreateRoomRequest;
    static constexpr std::string_view name = "CreateRoomRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("experience", &R::experience), required("name", &R::name),
                                                   required("capacity", &R::capacity));
};
