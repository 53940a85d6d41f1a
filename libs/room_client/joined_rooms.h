#pragma once
// The rooms a connection has asked to join or watch. A room without a position has not been
// confirmed by the server yet; a confirmed room's position is where its next join resumes.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "room_client/records.h"

namespace room_client {

using JoinedRooms = std::unordered_map<std::string, std::optional<Position>>;
using JoinedRoom = std::pair<std::string, std::optional<Position>>;

// Copies of every entry in the map's own order, so that joins can be written while the map
// changes.
inline std::vector<JoinedRoom> joined_snapshot(const JoinedRooms& joined) { return {joined.begin(), joined.end()}; }

}  // namespace room_client
