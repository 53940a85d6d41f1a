#pragma once
// The mods folder's wastebasket: what is deleted or pushed aside is moved under
// "mods/.trash/<seconds since the epoch>/<its path in the mods folder>" instead of removed.
#include <filesystem>

namespace sys {

// Where `relative` (a path inside `mods`) goes in the wastebasket now; when an earlier copy
// of the same path was put there in the same second, the first free "name-N.ext" beside it.
std::filesystem::path trash_destination(const std::filesystem::path& mods, const std::filesystem::path& relative);

}  // namespace sys
