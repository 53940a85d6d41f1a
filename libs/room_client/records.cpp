/*
 * Turns the server's answer bodies into rooms or an API error while bounding what is kept. In a
 * list, each room's members and names pass through the two capped readers first, so the count in
 * parse_rooms sees only entries that survived those caps. Items past a cap are still read and then
 * discarded, so malformed text behind them fails the whole body all the same.
 */
#include "room_client/records.h"

#include <iterator>

#include "room_client/settings.h"

namespace room_client {

namespace {

namespace json = protocol::json;

size_t entry_bytes(const std::pair<const std::string, std::string>& name) {
    return name.first.size() + name.second.size();
}

}  // namespace

json::Read<std::vector<std::string>> CappedMembers::read(json::Reader& r) {
    std::vector<std::string> members;
    size_t bytes = 0;
    bool full = false;
    TRY_VOID(json::read_sequence<std::string>(r, [&](std::string member) {
        // Once set, full stays set, so the result is a prefix of the list: with 262,140 bytes
        // kept, a member of 5 bytes is refused, and so is a later one of 1 byte that would fit.
        full = full || members.size() >= max_room_entries || bytes + member.size() > max_room_entry_bytes;
        if (full) return;
        bytes += member.size();
        members.push_back(std::move(member));
    }));
    return members;
}

// The names kept are the first in key order that fit, of those read so far: a name past the
// caps drops the last ones, and no name after the first dropped is kept again.
json::Read<std::map<std::string, std::string>> CappedNames::read(json::Reader& r) {
    std::map<std::string, std::string> names;
    size_t bytes = 0;
    std::optional<std::string> dropped;
    TRY_VOID(json::read_map_entries<std::string>(r, [&](std::string id, std::string name) {
        // Every name kept sorts before the last one dropped, so this key only moves down.
        if (dropped && id >= *dropped) return;
        auto entry = names.find(id);
        if (entry != names.end()) {
            // A repeated id replaces its earlier name, so the old size must leave the count before
            // the new one enters.
            bytes -= entry_bytes(*entry);
            entry->second = std::move(name);
        } else {
            entry = names.emplace(std::move(id), std::move(name)).first;
        }
        bytes += entry_bytes(*entry);
        // One long name can push out several others, or itself. An empty map counts 0 bytes, which
        // ends the loop.
        while (names.size() > max_room_entries || bytes > max_room_entry_bytes) {
            const auto last = std::prev(names.end());
            bytes -= entry_bytes(*last);
            dropped = last->first;
            names.erase(last);
        }
    }));
    return names;
}

base::Result<std::vector<Room>> parse_rooms(std::string_view body) {
    json::Reader reader(body, true);
    std::vector<Room> rooms;
    size_t values = 0;
    bool full = false;
    const auto read = json::read_sequence<Room>(reader, [&](Room room) {
        // The room that crosses the limit is counted but not kept. Rooms with 1,024 members and
        // 1,024 names count 2,049 each: 31 make 63,519 and stay, the 32nd makes 65,568 and ends
        // the list.
        values += 1 + room.members.size() + room.names.size();
        full = full || rooms.size() >= max_room_entries || values > max_answer_values;
        if (!full) rooms.push_back(std::move(room));
    });
    if (!read) return base::fail(json::error_text(body, read.error()));
    if (reader.peek_ws() >= 0) return base::fail(json::error_text(body, reader.error_peek("trailing characters")));
    return rooms;
}

base::Result<Room> parse_room(std::string_view body) {
    return protocol::from_json<Room>(body);
}

base::Result<protocol::ApiError> parse_api_error(std::string_view body) {
    return protocol::from_json<protocol::ApiError>(body);
}

}  // namespace room_client
