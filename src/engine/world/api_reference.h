#pragma once
// What the `code` module asks of the World lent to the running script call: its mods folder
// and the script interface reference kept there. Only valid inside a lent call.
#include <filesystem>
#include <string>

namespace engine::world {

// A copy of the lent World's mods folder.
std::filesystem::path mods_dir();

// The reference section of README.md beside the built-in mods (the mods folder, unless they
// run from beside the executable), read on every call; the empty text when the file is
// missing, unreadable or not UTF-8.
std::string api_reference();

}  // namespace engine::world
