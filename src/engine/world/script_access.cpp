/*
 * Keeps the per-thread slot through which scripts reach the World, and decides which files and
 * functions the running mod may use. An asset path is checked first as text, then looked up on
 * disk, and last resolved through links against the mods folder. require_built_in borrows the
 * World through with_world, so calling it while a native body already holds the World aborts.
 */
#include "engine/world/script_access.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "base/paths.h"
#include "base/text.h"

namespace engine::world {

namespace fs = std::filesystem;

namespace detail {

Slot& slot() {
    // A new Slot's `lent` points at its own `standby`, so the Slot must stay where it was made; a
    // copy would point into the old one.
    thread_local std::unique_ptr<Slot> slot = std::make_unique<Slot>();
    return *slot;
}

void require_free(const Slot& slot) {
    if (slot.borrow == 0) return;
    std::fputs("the World is lent or borrowed twice on one thread\n", stderr);
    std::abort();
}

}  // namespace detail

namespace {

bool inside_mods_folder(const fs::path& mods, const fs::path& path) {
    std::error_code error;
    const fs::path root = fs::canonical(mods, error);
    if (error) return true;
    const fs::path found = fs::canonical(path, error);
    if (error) return true;
    return base::path_within(root, found);
}

fs::path without_trailing_separator(fs::path path) {
    // "mods/@morvic/" has an empty filename, so its parent_path, "mods/@morvic", is returned;
    // otherwise the name and folder comparisons in require_built_in would fail.
    path = path.lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

}  // namespace

bool escapes_mods_folder(const World& world, const fs::path& path) {
    return !inside_mods_folder(world.folders.mods, path);
}

base::Result<fs::path> check_asset_path(const World& world, std::string_view text) {
    const auto clean = base::safe_relative_path(text);
    if (!clean)
        return base::fail(fmt::format(
            "asset path {} must be a relative path inside mods/ (no '..' or absolute paths)", text));
    std::error_code error;
    fs::path chosen = world.folders.running_mod / *clean;
    if (!fs::exists(chosen, error)) {
        const fs::path shared = world.folders.mods / *clean;
        if (fs::exists(shared, error)) chosen = shared;
    }
    if (fs::exists(chosen, error) && escapes_mods_folder(world, chosen))
        return base::fail(fmt::format("asset path {} escapes the mods directory", text));
    // When neither folder has the file, this is the path in the running mod's folder, so success
    // does not mean that the file exists.
    return chosen;
}

base::Status require_built_in(std::string_view function) {
    const bool built_in = with_world([](const World& world) {
        const fs::path parent = without_trailing_separator(world.folders.running_parent);
        if (parent.filename() != "@morvic") return false;
        const fs::path root = parent.parent_path();
        const auto& shipped = world.folders.builtin;
        return root == without_trailing_separator(world.folders.mods) ||
               (shipped && root == without_trailing_separator(*shipped));
    });
    if (built_in) return {};
    return base::fail(fmt::format("{} is only available to built-in @morvic mods", function));
}

}  // namespace engine::world
