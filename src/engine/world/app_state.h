#pragma once
// The bodies of `app` functions that do more with the lent World than read or set one field:
// opening a built-in panel by its title and opening the newer client release's link.
#include <string_view>

#include "engine/world/world.h"

namespace engine::world {

// Opens the first panel titled `title` (byte for byte) that is neither fill nor modal, keeping
// where it sits (docked or a window); false, and nothing changed, when there is none.
bool open_built_in_panel(World& world, std::string_view title);

// Hands the newer client release's link to the system: false without a release, for a link
// that is not http: or https: (a server could send a file: path or another program's scheme),
// and when the system refuses it.
bool open_client_update(const World& world);

}  // namespace engine::world
