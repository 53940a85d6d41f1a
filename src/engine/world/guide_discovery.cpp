#include "engine/world/guide_discovery.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_depth.h"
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

// At most `limit` bytes: nothing for a longer file or one that can't be read.
std::optional<std::string> read_capped(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > limit) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::optional<rune::Json> read_guide(const fs::path& path) {
    const std::optional<std::string> text = read_capped(path, kMaxGuideFileBytes);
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
    for (const GuideMod& mod : guide_mods(mods))
        for (const GuideFile& file : guide_files(mod.folder))
            if (std::optional<rune::Json> guide = read_guide(file.path)) {
                fill_in(*guide, mod.name, file.stem);
                out.push_back(std::move(*guide));
            }
    return out;
}

rune::Value guide_value(rune::Json json) {
    unsigned_to_float(json);
    return rune::from_json(json);
}

}  // namespace engine::world
