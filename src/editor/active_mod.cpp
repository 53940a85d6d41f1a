/*
 * Links the editor's tabs to the mod list in two ways. active_mod_summary() reads the editor and
 * boils the active mod's open tabs down to a hash and an unsaved flag; pick_up_mod_move() changes
 * the editor and the runner after a folder has moved. Both go by the tabs' paths.
 */
#include "editor/active_mod.h"

#include "base/files.h"
#include "base/paths.h"
#include "base/sip_hash.h"
#include "engine/world/script_access.h"
#include "scripting/mods.h"

namespace editor {

namespace fs = std::filesystem;

namespace {

bool holds(const ModListEntry& mod, const fs::path& path) {
    return mod.is_folder ? base::path_within(mod.folder, path) : mod.script == path;
}

// Lowest byte first, always eight bytes: 0x0102 is added as 02 01 and six zeros, whatever the
// machine's byte order.
void append_word(std::string& bytes, std::uint64_t word) {
    for (int i = 0; i < 8; ++i) bytes.push_back(char(word >> (8 * i)));
}

}  // namespace

std::optional<cloud::ActiveModSummary> active_mod_summary(const Editor& editor) {
    if (editor.active >= editor.tabs.size()) return std::nullopt;
    const fs::path& active = editor.tabs[editor.active].path;
    const auto mod = std::ranges::find_if(editor.mods_list, [&](const ModListEntry& m) { return holds(m, active); });
    if (mod == editor.mods_list.end()) return std::nullopt;
    // The last two values, the hash and the unsaved flag, are filled in below.
    cloud::ActiveModSummary summary{mod->name, mod->folder, mod->script, mod->is_folder, mod->on, mod->loaded, 0, false};
    std::string hashed;
    for (const EditorTab& tab : editor.tabs) {
        if (!holds(*mod, tab.path)) continue;
        // A byte no UTF-8 text holds ends the path, so no two tab lists read alike.
        hashed += base::path_to_utf8(tab.path);
        hashed.push_back(char(0xff));
        // Says whether a time follows, so a tab without one can't read like a tab with one.
        hashed.push_back(tab.modified_time ? 1 : 0);
        if (tab.modified_time) append_word(hashed, std::uint64_t(tab.modified_time->time_since_epoch().count()));
        hashed.push_back(tab.modified() ? 1 : 0);
        summary.unsaved = summary.unsaved || tab.modified();
    }
    summary.tabs_hash = base::sip_hash13(hashed);
    return summary;
}

void pick_up_mod_move(Editor& editor, scripting::ModRunner& runner, engine::world::World& world) {
    // Taking the move out of the state makes it act once, though this may be called again.
    const std::optional<cloud::ModFolderMove> move = std::exchange(editor.cloud.finished_move, std::nullopt);
    if (!move) return;
    // Moving a/ to b/ turns the tab a/src/x into b/src/x; tabs outside the old folder keep their
    // paths.
    for (EditorTab& tab : editor.tabs)
        if (base::path_within(move->old_folder, tab.path))
            tab.path = move->new_folder / tab.path.lexically_relative(move->old_folder);
    runner.rescan_soon();
    if (runner.settings && runner.settings->experience == move->old_name)
        runner.switch_experience(world, move->new_name);
}

}  // namespace editor
