#include "editor/listing_cache.h"

#include <algorithm>
#include <string_view>

namespace editor {
namespace fs = std::filesystem;

const std::vector<FolderEntry>& ListingCache::entries(const fs::path& folder) {
    static const std::vector<FolderEntry> none;
    std::error_code error;
    // Read before the entries, so a change made while they are read shows as a later time.
    const fs::file_time_type time = fs::last_write_time(folder, error);
    if (error) return none;
    Read& read = folders_[folder.native()];
    if (read.entries.empty() || read.time != time) read = Read{time, folder_entries_sorted(folder)};
    read.round = round_;
    return read.entries;
}

std::vector<DirEntry> ListingCache::list(const fs::path& folder, std::vector<DirEntry> previous,
                                         const std::function<bool(const FolderEntry&)>& keep) {
    std::vector<DirEntry> out;
    std::size_t next = 0;  // into `previous`, which is in the same order
    for (const FolderEntry& entry : entries(folder)) {
        if (keep && !keep(entry)) continue;
        // Both paths begin with the folder's, so only their ends are compared.
        const std::size_t prefix = std::min(folder.native().size(), entry.path.native().size());
        const auto same = [&](std::size_t at) {
            if (at >= previous.size() || previous[at].children.has_value() != entry.folder) return false;
            const std::string& path = previous[at].path.native();
            return path.size() == entry.path.native().size() &&
                   std::string_view(path).substr(prefix) == std::string_view(entry.path.native()).substr(prefix);
        };
        if (!same(next) && same(next + 1)) ++next;  // an entry went away
        DirEntry listed = same(next) ? std::move(previous[next++])
                                     : DirEntry{entry.path, entry.name, std::nullopt};
        if (entry.folder) listed.children = list(entry.path, std::move(listed.children).value_or(std::vector<DirEntry>{}));
        out.push_back(std::move(listed));
    }
    return out;
}

void ListingCache::start_round() {
    std::erase_if(folders_, [&](const auto& folder) { return folder.second.round != round_; });
    ++round_;
}

}  // namespace editor
