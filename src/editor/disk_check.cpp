// The editor's twice-a-second look at the disk: the mods lists of the file tree and the open
// tabs' files. Everything here is silent; a file that vanished or can't be read is left as it was.
#include <algorithm>

#include "base/files.h"
#include "base/text.h"
#include "base/unicode.h"
#include "editor/editor.h"
#include "scripting/mods.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A tab whose file changed since it was read: reloaded when it has no edits of its own, else
// only flagged. The reload keeps no size cut nor read-only rule of opening.
void recheck_tab(EditorTab& tab) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(tab.path, error);
    if (error || tab.modified_time == time) return;
    tab.modified_time = time;
    if (tab.modified()) {
        tab.changed_on_disk = true;
        return;
    }
    base::Result<std::string> bytes = base::read_file(tab.path);
    if (!bytes || !base::is_valid_utf8(*bytes)) return;
    tab.text = base::crlf_to_lf(*bytes);
    tab.saved_text = tab.text;
}

}  // namespace

std::vector<ModListEntry> read_mod_folders(const scripting::ModRunner& runner) {
    std::vector<ModListEntry> entries;
    for (const scripting::RunningMod& mod : runner.mods) {
        if (!path_exists(mod.path)) continue;
        ModListEntry entry{mod.name, mod.is_folder ? mod.path : mod.parent, mod.is_folder ? mod.entry_file : mod.path,
                           mod.is_folder, runner.is_active(mod.name), mod.loaded(), {}};
        if (mod.is_folder) entry.contents = list_dir_sorted(mod.path);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Editor::recheck_disk(const scripting::ModRunner& runner, Clock::time_point now) {
    if (now - last_disk_check < std::chrono::milliseconds(500)) return;
    last_disk_check = now;

    std::vector<ModListEntry> entries = read_mod_folders(runner);
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(base::lower_case(entries[i].name), i);
    std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
    std::vector<ModListEntry> sorted;
    for (const auto& [key, index] : keys) sorted.push_back(std::move(entries[index]));

    // The top level shows what no listed mod already stands for, and no namespace folders.
    mods_tree = list_dir_sorted(mods_dir);
    std::erase_if(mods_tree, [&](const DirEntry& entry) {
        if (entry.name.starts_with('@')) return true;
        return std::ranges::any_of(sorted, [&](const ModListEntry& mod) {
            return mod.is_folder ? mod.folder == entry.path : mod.script == entry.path;
        });
    });
    mods_list = std::move(sorted);
    tests.refresh_mods(mods_list);

    for (EditorTab& tab : tabs) recheck_tab(tab);
}

}  // namespace editor

namespace editor {

void TestsPanel::refresh_mods(const std::vector<ModListEntry>& mods) {
    targets.clear();
    for (const ModListEntry& mod : mods) targets.emplace(mod.name, mod.script);
}

}  // namespace editor
