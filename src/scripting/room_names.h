#pragma once
// Who is who in one room: the display names of its members by account id, as the rooms
// manager keeps them for the room's messages. Kept within a bound, so that a server that
// announces endless members cannot make the app keep endless names.
#include <cstddef>
#include <map>
#include <string>

#include "room_client/records.h"

namespace scripting {

// The same bounds as those of a room's record.
inline constexpr std::size_t kNamesPerRoom = room_client::max_room_entries;
inline constexpr std::size_t kNameBytesPerRoom = room_client::max_room_entry_bytes;  // ids and names together

class RoomNames {
public:
    RoomNames() = default;
    // Those of `names` that fit, in key order.
    explicit RoomNames(const std::map<std::string, std::string>& names);

    // Keeps `name` for `id`, replacing an older one, unless that would pass a bound.
    void set(const std::string& id, const std::string& name);
    // Null when `id` has no name kept.
    const std::string* find(const std::string& id) const;

private:
    std::map<std::string, std::string> names_;
    std::size_t bytes_ = 0;
};

}  // namespace scripting
