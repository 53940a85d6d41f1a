#pragma once
// Folder listings for the editor's twice-a-second look at the mods folder, read again only
// where a folder changed. A folder's modification time moves whenever an entry is added,
// removed or renamed in it, so an unchanged time means unchanged entries; what a sub-folder
// holds is checked on its own time. Files' contents never matter to a listing.
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/mod_files.h"

namespace editor {

class ListingCache {
public:
    // The listing `list_dir_sorted` gives. Entries of `previous` (this folder's listing from
    // the round before) are moved into it where their names still stand, so an unchanged tree
    // costs one look at each folder's time. `keep` (when set) picks which of the folder's own
    // entries are listed, before any of them is read.
    std::vector<DirEntry> list(const std::filesystem::path& folder, std::vector<DirEntry> previous = {},
                               const std::function<bool(const FolderEntry&)>& keep = {});
    // Forgets the folders that no listing since the last call asked for.
    void start_round();

private:
    struct Read {
        std::filesystem::file_time_type time;
        std::vector<FolderEntry> entries;
        unsigned round = 0;  // the last round that asked for it
    };
    const std::vector<FolderEntry>& entries(const std::filesystem::path& folder);

    std::unordered_map<std::string, Read> folders_;  // by the folder's native path
    unsigned round_ = 0;
};

}  // namespace editor
