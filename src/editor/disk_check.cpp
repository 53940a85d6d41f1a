// The editor's twice-a-second look at the disk: the mods lists of the file tree and the open
// tabs' files. Everything here is silent; a file that vanished or can't be read is left as it was.
#include <algorithm>
#include <set>
#include <unordered_map>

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

std::vector<ModListEntry> read_mod_folders(const scripting::ModRunner& runner, ListingCache& listings,
                                             std::vector<ModListEntry> previous) {
    std::unordered_map<std::string, std::vector<DirEntry>> previous_contents;
    for (ModListEntry& mod : previous)
        if (mod.is_folder) previous_contents.emplace(mod.folder.native(), std::move(mod.contents));
    std::vector<ModListEntry> entries;
    for (const scripting::RunningMod& mod : runner.mods) {
        if (!path_exists(mod.path)) continue;
        ModListEntry entry{mod.name, mod.is_folder ? mod.path : mod.parent, mod.is_folder ? mod.entry_file : mod.path,
                           mod.is_folder, runner.is_active(mod.name), mod.loaded(), {}};
        if (mod.is_folder) {
            auto reused = previous_contents.find(mod.path.native());
            entry.contents = listings.list(mod.path, reused == previous_contents.end()
                                                         ? std::vector<DirEntry>{}
                                                         : std::move(reused->second));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ModListEntry> read_mod_folders(const scripting::ModRunner& runner) {
    ListingCache fresh;
    return read_mod_folders(runner, fresh);
}

void Editor::recheck_disk(const scripting::ModRunner& runner, Clock::time_point now) {
    if (now - last_disk_check < std::chrono::milliseconds(500)) return;
    last_disk_check = now;

    listings.start_round();
    std::vector<ModListEntry> entries = read_mod_folders(runner, listings, std::move(mods_list));
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(base::lower_case(entries[i].name), i);
    std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
    std::vector<ModListEntry> sorted;
    for (const auto& [key, index] : keys) sorted.push_back(std::move(entries[index]));

    // The top level shows what no listed mod already stands for, and no namespace folders.
    std::set<fs::path> listed;
    for (const ModListEntry& mod : sorted) listed.insert(mod.is_folder ? mod.folder : mod.script);
    mods_tree = listings.list(mods_dir, std::move(mods_tree), [&](const FolderEntry& entry) {
        return !entry.name.starts_with('@') && !listed.contains(entry.path);
    });
    mods_list = std::move(sorted);
    tests.refresh_mods(mods_list, mods_dir);

    for (EditorTab& tab : tabs) recheck_tab(tab);
}

}  // namespace editor
