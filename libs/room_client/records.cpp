#include "room_client/records.h"

namespace room_client {

base::Result<std::vector<Room>> parse_rooms(std::string_view body) { return protocol::from_json<std::vector<Room>>(body); }

base::Result<Room> parse_room(std::string_view body) { return protocol::from_json<Room>(body); }

base::Result<protocol::ApiError> parse_api_error(std::string_view body) {
    return protocol::from_json<protocol::ApiError>(body);
}

}  // namespace room_client
