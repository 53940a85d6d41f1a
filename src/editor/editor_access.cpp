/*
 * Carries the editor's side of a script call to and from the World. The getters return copies, so
 * callers keep the data after the borrow has ended, and the setters leave requests, error actions
 * and proposals in World fields. Relative paths are joined to the mods folder as they come;
 * `check_stays_in_mods` is a separate step that a caller runs first.
 */
#include "editor/editor_access.h"

#include <fmt/format.h>

#include "base/file_status.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "editor/mod_files.h"
#include "engine/world/script_access.h"

namespace editor {
namespace fs = std::filesystem;
using engine::world::EditorFile;
using engine::world::ErrorAction;
using engine::world::World;
using engine::world::with_world;

std::optional<EditorFile> editor_file() {
    return with_world([](const World& world) { return world.editor_file; });
}

std::vector<EditorFile> editor_open_files() {
    return with_world([](const World& world) { return world.editor_open_files; });
}

fs::path mods_path(std::string_view relative) {
    return with_world([&](const World& world) { return world.folders.mods / base::path_from_utf8(relative); });
}

bool mod_has_script(std::string_view folder) {
    return base::is_regular_file(mods_path(folder) / "mod.rn");
}

bool mods_file_exists(std::string_view relative) { return base::is_regular_file(mods_path(relative)); }

void set_editor_context(std::string name) {
    with_world([&](World& world) { world.context_request = std::move(name); });
}

base::Status check_stays_in_mods(std::string_view path) {
    const std::optional<std::string> relative = base::mods_relative_path(path);
    if (!relative) return {};
    const bool escapes = with_world([&](const World& world) {
        // Joined here rather than through `mods_path`, which would borrow the World a second time
        // inside this borrow.
        const fs::path joined = world.folders.mods / base::path_from_utf8(*relative);
        std::error_code error;
        // Existence comes first, so a path with nothing at it yet passes; the error code overload
        // keeps a failing lookup from throwing.
        return fs::exists(joined, error) && engine::world::escapes_mods_folder(world, joined);
    });
    if (escapes) return base::fail(fmt::format("asset path {} escapes the mods directory", path));
    return {};
}

void request_open(std::string_view path) {
    std::optional<std::string> accepted = base::mods_relative_path(path);
    with_world([&](World& world) { world.open_request = std::move(accepted); });
}

void add_error_action(std::string label, rune::Value function) {
    with_world([&](World& world) {
        // Must run before the push below, which moves `label` away while this predicate still
        // compares against it.
        std::erase_if(world.error_actions, [&](const ErrorAction& action) {
            return action.owner == world.current_mod && action.label == label;
        });
        world.error_actions.push_back({std::move(label), world.current_mod, std::move(function)});
    });
}

void queue_proposal(std::string_view relative, std::string_view text, std::string note, rune::Value change) {
    with_world([&](World& world) {
        world.proposals.push_back({world.folders.mods / base::path_from_utf8(relative), base::crlf_to_lf(text),
                                   std::move(note), world.current_mod, std::move(change), false});
    });
}

void queue_delete_proposal(std::string_view relative, std::string note, rune::Value change) {
    // Resolved before the borrow below, since `mods_path` takes its own. The last field of the
    // proposal, true here and false in `queue_proposal`, marks a deletion.
    const fs::path path = mods_path(relative);
    if (!base::is_regular_file(path)) return;
    with_world([&](World& world) {
        world.proposals.push_back({path, "", std::move(note), world.current_mod, std::move(change), true});
    });
}

}  // namespace editor
