#pragma once
// The guide files that mods ship: `morvic-guide.json` in a mod folder and the `.json` files of
// its `guides` folder. They come from any installed mod, so a file that is too large, nested
// too deeply or not a JSON object is passed over like a broken one.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "rune/json.h"
#include "rune/value.h"

namespace engine::world {

inline constexpr std::size_t kMaxGuideFileBytes = 4 << 20;
inline constexpr std::size_t kMaxGuideJsonDepth = 128;

using Guide = std::shared_ptr<const rune::Json>;

// Walks of one mods folder after another, each reading again only the files whose status
// changed since the walk before: the guides it found are shared with the walks' results.
class GuideWalks {
public:
    GuideWalks();
    ~GuideWalks();
    GuideWalks(const GuideWalks&) = delete;
    GuideWalks& operator=(const GuideWalks&) = delete;

    // One object per guide file, the mods in byte order of their names ("@ns/mod" inside a
    // namespace folder), each mod's `morvic-guide.json` before its `guides` files in byte order
    // of their names; `id`, `for`, `title` and `priority` filled in when missing, `mod` always
    // set, and integers past the i64 range made floats, as guides expect.
    std::vector<Guide> discover(const std::filesystem::path& mods);

private:
    struct Known;
    std::unique_ptr<Known> known_;
};

// The walks of the app's `guide::discover`, one at a time: the guides of `mods`, then those of
// the built-in "@morvic" mods run in place from `builtin`, each of which `mods` has no copy of.
std::vector<Guide> discover_guides(const std::filesystem::path& mods,
                                   const std::optional<std::filesystem::path>& builtin = std::nullopt);

// JSON to script values as guides see them: null is unit.
rune::Value guide_value(const rune::Json& json);

}  // namespace engine::world
