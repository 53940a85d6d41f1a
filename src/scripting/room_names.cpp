/*
 * Keeps names by id with a running byte total, which `set` checks against both bounds before it
 * changes anything.
 */
#include "scripting/room_names.h"

namespace scripting {

RoomNames::RoomNames(const std::map<std::string, std::string>& names) {
    for (const auto& [id, name] : names) set(id, name);
}

void RoomNames::set(const std::string& id, const std::string& name) {
    const auto older = names_.find(id);
    const std::size_t freed = older == names_.end() ? 0 : id.size() + older->second.size();
    const std::size_t count = names_.size() + (older == names_.end() ? 1 : 0);
    // For a 2-byte id, replacing a 3-byte name with a 5-byte one frees 5 and adds 7.
    const std::size_t bytes = bytes_ - freed + id.size() + name.size();
    if (count > kNamesPerRoom || bytes > kNameBytesPerRoom) return;
    names_.insert_or_assign(id, name);
    bytes_ = bytes;
}

const std::string* RoomNames::find(const std::string& id) const {
    const auto found = names_.find(id);
    return found == names_.end() ? nullptr : &found->second;
}

}  // namespace scripting
