// Finding mods in the mods folder: folders and single .rn files, and one level of namespace
// folders ("@arcade") directly inside it.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "base/file_status.h"
#include "scripting/linked_entry.h"
#include "scripting/mods.h"
#include "scripting/scan_cache.h"
#include "sys/dir_entries.h"
#include "sys/log.h"

namespace scripting {
namespace fs = std::filesystem;
namespace {

struct Candidate {
    fs::path entry_file;
    fs::path path;
    fs::path parent;
    std::string prefix;
    bool shipped = false;  // from the built-in folder beside the executable
};

std::optional<fs::path> entry_file_of(const sys::DirEntry& entry) {
    if (entry.is_folder) {
        if (std::optional<fs::path> linked = scripting::linked_entry_file(entry.path)) return linked;
        if (fs::path main = entry.path / "mod.rn"; base::is_regular_file(main)) return main;
        if (fs::path named = entry.path / (entry.name + ".rn"); base::is_regular_file(named)) return named;
        return std::nullopt;
    }
    if (entry.path.extension() == ".rn") return entry.path;
    return std::nullopt;
}

// The identity of a path as the scan compares them: component by component.
std::string path_key(const fs::path& path) {
    std::string key;
    for (const fs::path& part : path) key.append(part.native()).push_back('\0');
    return key;
}

const std::vector<sys::DirEntry>* listing(ScanCache& cache, const fs::path& folder) {
    const std::optional<fs::file_time_type> time = cache.settled_time(folder);
    auto [it, added] = cache.listings.try_emplace(folder.native());
    if (!added && time && it->second.time == time) return &it->second.entries;
    base::Result<std::vector<sys::DirEntry>> entries = sys::read_dir_entries(folder);
    if (!entries) {
        cache.listings.erase(it);
        return nullptr;
    }
    it->second = ScanCache::Listing{time, std::move(*entries)};
    return &it->second.entries;
}

// A folder's entry file depends only on what the folder holds (and, for a linked entry deeper
// down, on the folder holding that file), so it is kept while those folders keep their times.
std::optional<fs::path> cached_entry_file(ScanCache& cache, const sys::DirEntry& entry) {
    if (!entry.is_folder) return entry_file_of(entry);
    auto [it, added] = cache.entry_files.try_emplace(entry.path.native());
    ScanCache::EntryFile& kept = it->second;
    const bool holds = !added && !kept.watched.empty() &&
                       std::ranges::all_of(kept.watched, [&](const auto& w) { return cache.settled_time(w.first) == w.second; });
    if (holds) return kept.file;
    kept.file = entry_file_of(entry);
    kept.watched.clear();
    std::vector<fs::path> folders{entry.path};
    if (kept.file && kept.file->parent_path() != entry.path) folders.push_back(kept.file->parent_path());
    for (const fs::path& folder : folders) {
        const std::optional<fs::file_time_type> time = cache.settled_time(folder);
        if (!time) {
            kept.watched.clear();  // too fresh: read again next time
            break;
        }
        kept.watched.emplace_back(folder, *time);
    }
    return kept.file;
}

// Folders and files not yet listed as mods, from the mods folder and its namespace folders,
// then from the built-in folder's "@morvic" folder.
std::vector<Candidate> find_candidates(ScanCache& cache, const fs::path& mods_dir,
                                       const std::optional<fs::path>& builtin) {
    std::vector<Candidate> found;
    std::vector<std::pair<fs::path, std::string>> work{{mods_dir, ""}};
    if (builtin) {
        for (Candidate& c : find_candidates(cache, *builtin / "@morvic", std::nullopt)) {
            c.prefix = "@morvic/";
            c.shipped = true;
            found.push_back(std::move(c));
        }
    }
    while (!work.empty()) {
        auto [folder, prefix] = std::move(work.back());
        work.pop_back();
        const std::vector<sys::DirEntry>* entries = listing(cache, folder);
        if (!entries) continue;
        for (const sys::DirEntry& entry : *entries) {
            if (entry.name.starts_with('.')) continue;
            if (entry.name.starts_with('@') && prefix.empty() && entry.is_folder) {
                work.emplace_back(entry.path, entry.name + "/");
                continue;
            }
            if (std::optional<fs::path> file = cached_entry_file(cache, entry))
                if (!cache.known.contains(path_key(*file))) found.push_back({std::move(*file), entry.path, folder, prefix});
        }
    }
    return found;
}

void learn(ScanCache& cache, const std::vector<RunningMod>& mods) {
    for (; cache.known_count < mods.size(); ++cache.known_count) cache.known.insert(path_key(mods[cache.known_count].entry_file));
}

}  // namespace

void ModRunner::scan() {
    if (!scan_cache_) scan_cache_ = std::make_shared<ScanCache>();
    scan_cache_->start_rescan();
    learn(*scan_cache_, mods);
    std::vector<Candidate> candidates = find_candidates(*scan_cache_, mods_dir, builtin_dir);
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.prefix.empty() != b.prefix.empty()) return !a.prefix.empty();
        if (a.shipped != b.shipped) return b.shipped;
        return a.entry_file < b.entry_file;
    });
    for (Candidate& c : candidates) {
        const bool single_file = c.path == c.entry_file;
        const fs::path stem = single_file ? c.entry_file.stem() : c.path.filename();
        RunningMod mod;
        mod.name = c.prefix + base::to_valid_utf8(stem.native());
        if (c.shipped && std::ranges::find(mods, mod.name, &RunningMod::name) != mods.end()) continue;
        sys::log_info(fmt::format("[{}] found", sys::log_name(mod.name)));
        mod.path = std::move(c.path);
        mod.parent = std::move(c.parent);
        mod.entry_file = std::move(c.entry_file);
        mod.is_folder = !single_file;
        mods.push_back(std::move(mod));
    }
    learn(*scan_cache_, mods);
}

}  // namespace scripting
