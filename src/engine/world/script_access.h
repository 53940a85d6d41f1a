#pragma once
// How scripts reach the World: one slot per thread that holds the World lent to the running
// script call, borrowed by one native function body at a time. Also the path rules for the
// files that mods name and the check that reserves functions to the built-in mods.
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "engine/world/world.h"

namespace engine::world {

namespace detail {
struct Slot {
    int64_t borrow = 0;       // 0 free, -1 taken by a native body
    World standby;            // what natives see outside a lent call
    World* lent = &standby;   // the World of the running call
};
Slot& slot();
// Lending or borrowing while a body holds the World is a fault of the program: abort.
void require_free(const Slot& slot);
}  // namespace detail

// Puts `world` in the slot for the length of `call`, also when `call` throws. Lending is a
// pointer swap, because the mod manager lends the World for every single script call; the
// saves the call made are written when it gives the World back.
template <typename Call>
decltype(auto) with_lent_world(World& world, Call&& call) {
    detail::Slot& slot = detail::slot();
    detail::require_free(slot);
    struct Return {
        detail::Slot& slot;
        World* previous;
        ~Return() {
            slot.lent->write_open_saves();
            slot.lent = previous;
        }
    } give_back{slot, std::exchange(slot.lent, &world)};
    return std::forward<Call>(call)();
}

// The way native functions reach the World: `body` gets it exclusively for its own work.
template <typename Body>
decltype(auto) with_world(Body&& body) {
    detail::Slot& slot = detail::slot();
    detail::require_free(slot);
    slot.borrow = -1;
    struct Release {
        detail::Slot& slot;
        ~Release() { slot.borrow = 0; }
    } release{slot};
    return std::forward<Body>(body)(*slot.lent);
}

// True when the path, resolved through links, lies outside the mods folder (false when either
// cannot be resolved).
bool escapes_mods_folder(const World& world, const std::filesystem::path& path);

// A path written with its extension: the running mod's file, else the mods folder's.
base::Result<std::filesystem::path> check_asset_path(const World& world, std::string_view path);

// Fails with "{} is only available to built-in @morvic mods" unless the running mod lives in
// the @morvic folder of the mods folder.
base::Status require_built_in(std::string_view function);

}  // namespace engine::world
