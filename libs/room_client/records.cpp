#include "room_client/records.h"

namespace room_client {

void keep_within_caps(Room& room) {
    size_t bytes = 0;
    const auto fits = [&bytes](size_t count, size_t more) {
        if (count >= max_room_entries || bytes + more > max_room_entry_bytes) return false;
        bytes += more;
        return true;
    };
    size_t kept = 0;
    while (kept < room.members.size() && fits(kept, room.members[kept].size())) ++kept;
    room.members.resize(kept);
    bytes = 0;
    kept = 0;
    for (auto name = room.names.begin(); name != room.names.end();)
        if (fits(kept, name->first.size() + name->second.size())) {
            ++kept;
            ++name;
        } else {
            name = room.names.erase(name);
        }
}

base::Result<std::vector<Room>> parse_rooms(std::string_view body) {
    std::vector<Room> rooms = TRY(protocol::from_json<std::vector<Room>>(body));
    for (Room& room : rooms) keep_within_caps(room);
    return rooms;
}

base::Result<Room> parse_room(std::string_view body) {
    Room room = TRY(protocol::from_json<Room>(body));
    keep_within_caps(room);
    return room;
}

base::Result<protocol::ApiError> parse_api_error(std::string_view body) {
    return protocol::from_json<protocol::ApiError>(body);
}

}  // namespace room_client
