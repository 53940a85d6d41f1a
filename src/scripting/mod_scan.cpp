// Finding mods in the mods folder: folders and single .rn files, and one level of namespace
// folders ("@arcade") directly inside it.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/log.h"
#include "base/text.h"
#include "cloud/linked_entry.h"
#include "scripting/dir_entries.h"
#include "scripting/mods.h"

namespace scripting {
namespace fs = std::filesystem;
namespace {

struct Candidate {
    fs::path entry_file;
    fs::path path;
    fs::path parent;
    std::string prefix;
};

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<fs::path> entry_file_of(const DirEntry& entry) {
    if (entry.is_folder) {
        if (std::optional<fs::path> linked = cloud::linked_entry_file(entry.path)) return linked;
        if (fs::path main = entry.path / "mod.rn"; is_file(main)) return main;
        if (fs::path named = entry.path / (entry.name + ".rn"); is_file(named)) return named;
        return std::nullopt;
    }
    if (entry.path.extension() == ".rn") return entry.path;
    return std::nullopt;
}

std::vector<Candidate> find_candidates(const fs::path& mods_dir) {
    std::vector<Candidate> found;
    std::vector<std::pair<fs::path, std::string>> work{{mods_dir, ""}};
    while (!work.empty()) {
        auto [folder, prefix] = std::move(work.back());
        work.pop_back();
        base::Result<std::vector<DirEntry>> entries = read_dir_entries(folder);
        if (!entries) continue;
        for (const DirEntry& entry : *entries) {
            if (entry.name.starts_with('.')) continue;
            if (entry.name.starts_with('@') && prefix.empty() && entry.is_folder) {
                work.emplace_back(entry.path, entry.name + "/");
                continue;
            }
            if (std::optional<fs::path> entry_file = entry_file_of(entry))
                found.push_back({std::move(*entry_file), entry.path, folder, prefix});
        }
    }
    return found;
}

}  // namespace

void ModRunner::scan() {
    std::vector<Candidate> candidates = find_candidates(mods_dir);
    std::erase_if(candidates, [&](const Candidate& c) {
        return std::ranges::any_of(mods, [&](const RunningMod& mod) { return mod.entry_file == c.entry_file; });
    });
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.prefix.empty() != b.prefix.empty()) return !a.prefix.empty();
        return a.entry_file < b.entry_file;
    });
    for (Candidate& c : candidates) {
        const bool single_file = c.path == c.entry_file;
        const fs::path stem = single_file ? c.entry_file.stem() : c.path.filename();
        RunningMod mod;
        mod.name = c.prefix + base::to_valid_utf8(stem.native());
        app::log_info(fmt::format("[{}] found", mod.name));
        mod.path = std::move(c.path);
        mod.parent = std::move(c.parent);
        mod.entry_file = std::move(c.entry_file);
        mod.is_folder = !single_file;
        mods.push_back(std::move(mod));
    }
}

}  // namespace scripting
