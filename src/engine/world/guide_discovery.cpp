#include "engine/world/guide_discovery.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

struct GuideFile {
    fs::path path;
    std::string stem;  // empty for `morvic-guide.json`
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
    if (fs::is_regular_file(folder / "morvic-guide.json", ec)) out.push_back({folder / "morvic-guide.json", ""});
    const auto entries = sys::read_dir_entries(folder / "guides");
    if (!entries) return out;
    std::vector<fs::path> files;
    for (const sys::DirEntry& entry : *entries)
        if (!entry.is_folder && entry.path.extension() == ".json") files.push_back(entry.path);
    std::ranges::sort(files, {}, [](const fs::path& p) { return p.filename().string(); });
    for (const fs::path& file : files) {
        const std::string stem = file.stem().string();
        out.push_back({file, base::is_valid_utf8(stem) ? stem : "guide"});
    }
    return out;
}

// Whether the file's real location lies inside the mods folder, given that its folder's does:
// only a link needs resolving, which keeps a walk over thousands of files cheap.
bool stays_inside(const fs::path& path, const fs::path& real_mods) {
    std::error_code error;
    if (!fs::is_symlink(path, error) && !error) return true;
    const fs::path real = fs::canonical(path, error);
    return !error && base::path_within(real_mods, real);
}

// A file whose real location lies outside the mods folder (through a link) is passed over
// like a broken one, as asset paths refuse it.
std::optional<rune::Json> read_guide(const fs::path& path, const fs::path& real_mods) {
    if (!stays_inside(path, real_mods)) return std::nullopt;
    const base::Result<std::string> text = base::read_file(path, kMaxGuideFileBytes);
    if (!text || !base::is_valid_utf8(*text) || base::json_nesting_depth(*text) > kMaxGuideJsonDepth) return std::nullopt;
    rune::Json json = rune::Json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    return json;
}

void fill_in(rune::Json& guide, const std::string& mod, const std::string& stem) {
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
    for (const GuideMod& mod : guide_mods(mods)) {
        // A mod folder or its `guides` folder may be a link too: resolved once for all its files.
        const fs::path real_folder = fs::canonical(mod.folder, error);
        if (error || !base::path_within(real_mods, real_folder)) continue;
        const fs::path guides = mod.folder / "guides";
        const fs::path real_guides = fs::canonical(guides, error);
        const bool guides_inside = error || base::path_within(real_mods, real_guides);
        for (const GuideFile& file : guide_files(mod.folder)) {
            if (!guides_inside && file.path.parent_path() == guides) continue;
            if (std::optional<rune::Json> guide = read_guide(file.path, real_mods)) {
                fill_in(*guide, mod.name, file.stem);
                out.push_back(std::move(*guide));
            }
        }
    }
    return out;
}

rune::Value guide_value(rune::Json json) {
    unsigned_to_float(json);
    // A guide file nests at most kMaxGuideJsonDepth levels, well inside the conversion's bound.
    return rune::from_json(json).value_or(rune::Value());
}

}  // namespace engine::world
