#pragma once
// The multiplayer rooms of the running mods. The run loop owns it and the frame UI pumps it;
// room clients come with the rooms themselves, so for now there is nothing to keep or feed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::world {
struct World;
}

namespace scripting {

// Given a mod's name: nothing when it may play online, else the reason it may not.
using OnlinePermission = std::function<std::optional<std::string>(std::string_view mod)>;

struct RoomsManager {
    void retain_mods(const std::vector<std::string>& /*loaded*/) {}
    void pump(engine::world::World& /*world*/, const OnlinePermission& /*permission*/) {}
};

}  // namespace scripting
