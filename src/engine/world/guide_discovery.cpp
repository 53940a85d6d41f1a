#include "engine/world/guide_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/files.h"
#include "base/json_depth.h"
#include "base/paths.h"
#include "base/text.h"
#include "sys/dir_entries.h"

namespace engine::world {
namespace {

namespace fs = std::filesystem;

struct GuideMod {
    std::string name;
    fs::path folder;
};

// A file by its path's text: most walks only ask for its status, and making a path object of
// each of thousands of files costs more than that.
struct GuideFile {
    std::string path;
    std::string stem;  // empty for `morvic-guide.json`
    bool is_link = true;  // unknown counts as a link, to be resolved
    bool in_guides = false;  // in the `guides` folder, not the mod folder itself
};

// The mod folders of one listed folder: every child folder not beginning with ".", named
// with `prefix` before its own name.
void add_mod_folders(const std::vector<sys::DirEntry>& entries, std::string_view prefix,
                     std::vector<GuideMod>& out) {
    for (const sys::DirEntry& entry : entries)
        if (entry.is_folder && !entry.name.starts_with('.')) out.push_back({std::string(prefix) + entry.name, entry.path});
}

// Namespace folders ("@ns") hold mods and are never mods themselves.
std::vector<GuideMod> guide_mods(const fs::path& mods) {
    std::vector<GuideMod> out;
    const auto entries = sys::read_dir_entries(mods);
    if (!entries) return out;
    for (const sys::DirEntry& entry : *entries) {
        if (!entry.is_folder || entry.name.starts_with('.')) continue;
        if (!entry.name.starts_with('@')) {
            out.push_back({entry.name, entry.path});
        } else if (const auto members = sys::read_dir_entries(entry.path)) {
            add_mod_folders(*members, entry.name + "/", out);
        }
    }
    std::ranges::stable_sort(out, {}, &GuideMod::name);
    return out;
}

std::vector<GuideFile> guide_files(const fs::path& folder) {
    std::vector<GuideFile> out;
    std::error_code ec;
    if (fs::is_regular_file(folder / "morvic-guide.json", ec)) out.push_back({(folder / "morvic-guide.json").native(), ""});
    const fs::path guides = folder / "guides";
    auto entries = sys::read_dir_names(guides);
    if (!entries) return out;
    std::vector<sys::DirName*> files;
    for (sys::DirName& entry : *entries)
        // ".json" alone is a name with no extension.
        if (!entry.is_folder && entry.name.size() > 5 && entry.name.ends_with(".json")) files.push_back(&entry);
    std::ranges::sort(files, {}, &sys::DirName::name);  // by the names' bytes
    for (const sys::DirName* file : files) {
        const std::string_view stem = std::string_view(file->name).substr(0, file->name.size() - 5);
        out.push_back({guides.native() + "/" + file->name, base::is_valid_utf8(stem) ? std::string(stem) : "guide",
                       file->is_link, true});
    }
    return out;
}

// Whether the file's real location lies inside the mods folder, given that its folder's does:
// a file that leads out of it (through a link) is passed over like a broken one, as asset
// paths refuse it. Only a link needs resolving (the listing tells which are), which keeps a
// walk over thousands of files cheap.
bool stays_inside(const GuideFile& file, const fs::path& real_mods) {
    std::error_code error;
    if (!file.is_link) return true;
    const fs::path real = fs::canonical(fs::path(file.path), error);
    return !error && base::path_within(real_mods, real);
}

// What tells that a file changed: a new one at the path, another size or another time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (through links); nothing for anything else or a missing one.
std::optional<FileStamp> stamp_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

// A file as the last walk found it, filled in; nothing when it was passed over.
struct KnownGuide {
    FileStamp stamp;
    std::optional<rune::Json> guide;
    uint64_t walk = 0;  // the last walk that found it; 0 while new
};

std::optional<rune::Json> read_guide(const GuideFile& file) {
    const base::Result<std::string> text = base::read_file(fs::path(file.path), kMaxGuideFileBytes);
    if (!text || !base::is_valid_utf8(*text) || base::json_nesting_depth(*text) > kMaxGuideJsonDepth) return std::nullopt;
    rune::Json json = rune::Json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    return json;
}

void fill_in(rune::Json& guide, const std::string& mod, const std::string& stem) {
    // Room for the five keys at once: the object's entries are copied each time it grows.
    auto& entries = guide.get_ref<rune::Json::object_t&>();
    entries.reserve(entries.size() + 5);
    if (!guide.contains("id")) guide["id"] = stem.empty() ? mod : mod + ":" + stem;
    guide["mod"] = mod;
    if (!guide.contains("for")) guide["for"] = mod;
    if (!guide.contains("title")) guide["title"] = mod;
    if (!guide.contains("priority")) guide["priority"] = mod.starts_with("@morvic/") ? 10 : 50;
}

// Unsigned integers past the signed range become floats, as guides expect; the depth bound
// of the reading keeps the recursion short.
void unsigned_to_float(rune::Json& json) {
    if (json.is_number_unsigned()) {
        const auto n = json.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) json = static_cast<double>(n);
    } else if (json.is_structured()) {
        for (rune::Json& item : json) unsigned_to_float(item);
    }
}

}  // namespace

std::vector<rune::Json> discover_guides(const fs::path& mods) {
    std::vector<rune::Json> out;
    std::error_code error;
    const fs::path real_mods = fs::canonical(mods, error);
    if (error) return out;
    // The guides of the last walk, by file: a file whose status is unchanged is not read again.
    static std::mutex cache_lock;
    static std::unordered_map<std::string, KnownGuide> cache;
    static uint64_t walks = 0;
    const std::lock_guard hold(cache_lock);
    const uint64_t walk = ++walks;
    for (const GuideMod& mod : guide_mods(mods)) {
        // A mod folder or its `guides` folder may be a link too: resolved once for all its files.
        const fs::path real_folder = fs::canonical(mod.folder, error);
        if (error || !base::path_within(real_mods, real_folder)) continue;
        const fs::path real_guides = fs::canonical(mod.folder / "guides", error);
        const bool guides_inside = error || base::path_within(real_mods, real_guides);
        for (const GuideFile& file : guide_files(mod.folder)) {
            if (!guides_inside && file.in_guides) continue;
            if (!stays_inside(file, real_mods)) continue;
            const std::optional<FileStamp> stamp = stamp_of(file.path);
            if (!stamp) continue;  // gone, or no regular file: never opened
            KnownGuide& known = cache[file.path];
            if (known.walk == 0 || known.stamp != *stamp) {
                known.stamp = *stamp;
                known.guide = read_guide(file);
                if (known.guide) fill_in(*known.guide, mod.name, file.stem);
            }
            known.walk = walk;
            if (known.guide) out.push_back(*known.guide);
        }
    }
    std::erase_if(cache, [&](const auto& entry) { return entry.second.walk != walk; });
    return out;
}

rune::Value guide_value(rune::Json json) {
    unsigned_to_float(json);
    // A guide file nests at most kMaxGuideJsonDepth levels, well inside the conversion's bound.
    return rune::from_json(json).value_or(rune::Value());
}

}  // namespace engine::world
