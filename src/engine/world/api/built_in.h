#pragma once
// The bodies of the root functions reserved to the built-in mods, which reach outside the
// World: the clipboard, new one-file mods in the mods folder, and the system's file browser.
// Each handler checks `require_built_in` after its arguments are converted and before these.
#include <filesystem>
#include <string_view>

namespace engine::world::api {

// Leaves the text for the run loop to put on the clipboard, replacing any left before.
void copy_text(std::string_view text);

// Writes `contents` as the script of a new mod `name` (letters, digits, "_" and "-"): beside
// the other mods, or inside an existing folder of that name. False when the name is refused,
// a script of that mod exists already, or the write fails; nothing is ever overwritten.
bool create_mod(std::string_view name, std::string_view contents);

// The folder a mod's name leads to: the mods folder joined with the name when that is an
// existing folder, otherwise the mods folder itself.
std::filesystem::path mod_folder(std::string_view name);

// Opens the folder that `name` leads to ("" for the mods folder, "@space/" and "@space/mod"
// for namespace folders); false for a refused name, a missing mods folder or when the system
// could not open it.
bool open_folder(std::string_view name);

}  // namespace engine::world::api
