#pragma once
// The guide files that mods ship: `morvic-guide.json` in a mod folder and the `.json` files of
// its `guides` folder. They come from any installed mod, so a file that is too large, nested
// too deeply or not a JSON object is passed over like a broken one.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "rune/json.h"
#include "rune/value.h"

namespace engine::world {

inline constexpr std::size_t kMaxGuideFileBytes = 4 << 20;
inline constexpr std::size_t kMaxGuideJsonDepth = 128;

// One object per guide file, the mods in byte order of their names ("@ns/mod" inside a
// namespace folder), each mod's `morvic-guide.json` before its `guides` files in byte order of
// their names; `id`, `for`, `title` and `priority` filled in when missing, `mod` always set.
std::vector<rune::Json> discover_guides(const std::filesystem::path& mods);

// JSON to script values as guides see them: null is unit, integers past the i64 range floats.
rune::Value guide_value(rune::Json json);

}  // namespace engine::world
