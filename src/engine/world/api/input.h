#pragma once
// Input for scripts: the root functions that test one input name, and the Buttons and
// Directions that `register_input` installs.
#include <string>
#include <string_view>

namespace engine::world::api {

// Whether the input name (lower-cased first) is down now, and whether it went down this frame.
bool held(std::string_view key);
bool pressed(std::string_view key);

// A script-given name as messages quote it: in double quotes, with the engine's escapes.
std::string quoted_name(std::string_view name);

}  // namespace engine::world::api
