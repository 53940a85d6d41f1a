// Finding a mod's asset by name: in the mod itself, in a pack folder, or in another mod.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/paths.h"
#include "base/text.h"
#include "engine/world/script_access.h"

namespace engine::world {

namespace fs = std::filesystem;

namespace {

// A leading dot doesn't start an extension, so ".hidden" has none. The last dot of ".." is at
// index 1 and would pass that test, hence the separate check.
bool has_extension(std::string_view component) {
    const auto dot = component.rfind('.');
    return dot != std::string_view::npos && dot != 0 && component != "..";
}

// The file's extension without its dot, lower-cased; empty when it has none or it is no UTF-8.
std::string lower_extension(const fs::path& file) {
    // A name such as "fox." has the extension "." alone, which the size test treats as none.
    const std::string ext = file.extension().string();
    if (ext.size() < 2 || !base::is_valid_utf8(ext)) return {};
    return base::to_lower_ascii(std::string_view(ext).substr(1));
}

// The files directly in `folder` with one of the extensions (case ignored), sorted by path.
std::vector<fs::path> matching_files(const fs::path& folder, const std::vector<std::string>& extensions) {
    std::vector<fs::path> out;
    std::error_code error;
    // The error-code forms keep a missing or unreadable folder from throwing; it just gives an
    // empty list.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string lower = lower_extension(it->path());
        if (!lower.empty() && std::ranges::find(extensions, lower) != extensions.end()) out.push_back(it->path());
    }
    // Directory order is unspecified, so sorting keeps both the file chosen and the error texts
    // the same between runs.
    std::ranges::sort(out);
    return out;
}

// Writes files the way a script would name them, for error hints: prefix "pack" and file "fox.glb"
// give "pack/fox" in quotes.
std::vector<std::string> quoted_stems(std::string_view prefix, const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& file : files) out.push_back(fmt::format("\"{}/{}\"", prefix, file.stem().string()));
    return out;
}

}  // namespace

// Finds the file for an asset name. With an extension the name is a path; without one, candidate
// folders are searched in order, and a miss builds an error that suggests names that would work.
base::Result<fs::path> World::resolve_asset(std::string_view name, const std::vector<std::string>& extensions) const {
    const std::string_view last = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    // `extensions` is not consulted on this route: the caller gets whatever file the path names.
    if (has_extension(last)) return check_asset_path(*this, name);

    const auto slash = name.rfind('/');
    // "fox" and "/fox" both mean the running mod. "@morvic/pack/fox" splits at its last slash into
    // the pack "@morvic/pack" and the asset "fox".
    const bool this_mod = slash == std::string_view::npos || slash == 0;
    const std::string_view asset = this_mod ? name.substr(slash == 0 ? 1 : 0) : name.substr(slash + 1);
    const std::string_view pack = this_mod ? std::string_view() : name.substr(0, slash);
    std::vector<fs::path> folders_to_search;
    std::optional<fs::path> clean_pack;
    if (this_mod) {
        folders_to_search.push_back(this->folders.running_mod);
    } else {
        // Cleaned before it is joined to any folder. `clean_pack` is set only for names with a
        // pack, so it may be dereferenced only where `this_mod` is false.
        clean_pack = base::safe_relative_path(pack);
        if (!clean_pack)
            return base::fail(fmt::format(
                "asset path {} must be a relative path inside mods/ (no '..' or absolute paths)", name));
        // An '@' pack is looked up from the mods folder itself; any other is tried as a subfolder
        // of the running mod first, then beside it.
        if (pack.starts_with('@')) {
            folders_to_search.push_back(this->folders.mods / *clean_pack);
        } else {
            folders_to_search.push_back(this->folders.running_mod / *clean_pack);
            folders_to_search.push_back(this->folders.running_parent / *clean_pack);
        }
    }
    // The extensions are the caller's order of preference: "bark.png" wins over "bark.jpeg"
    // whatever the folder listing's order.
    for (const fs::path& folder : folders_to_search) {
        const std::vector<fs::path> files = matching_files(folder, extensions);
        for (const std::string& wanted : extensions)
            for (const fs::path& file : files) {
                // The stem must match exactly while the extension ignores case: "Fox" finds
                // Fox.GLB, but "fox" does not.
                if (file.stem().string() != asset || lower_extension(file) != wanted) continue;
                // The cleaning above covered the pack's text only, so the file found is tested
                // too. A file that fails ends the search; later folders aren't tried.
                if (escapes_mods_folder(*this, file))
                    return base::fail(fmt::format("asset path {} escapes the mods directory", name));
                return file;
            }
    }

    std::vector<std::string> dotted;
    for (const std::string& ext : extensions) dotted.push_back("." + ext);
    const std::string exts = fmt::format("{}", fmt::join(dotted, "/"));
    if (this_mod) {
        std::string text = fmt::format("no {}{} in this mod", asset, exts);
        // The missing name is tried as a neighbouring mod's folder: if "fox" is missing here but
        // fox/fox.glb exists there, the error suggests "fox/fox".
        const auto others = matching_files(this->folders.running_parent / std::string(asset), extensions);
        if (!others.empty())
            text += fmt::format("; from the {} mod write {}", asset, fmt::join(quoted_stems(asset, others), " or "));
        else
            text += fmt::format("; another mod's is written \"pack/{}\", a built-in one's \"@morvic/pack/{}\"", asset, asset);
        return base::fail(std::move(text));
    }
    std::string text = fmt::format("no {}{} in {}/", asset, exts, pack);
    const fs::path pack_folder =
        (pack.starts_with('@') ? this->folders.mods : this->folders.running_parent) / *clean_pack;
    const auto present = matching_files(pack_folder, extensions);
    if (!present.empty()) text += fmt::format(" (it has {})", fmt::join(quoted_stems(pack, present), ", "));
    return base::fail(std::move(text));
}

}  // namespace engine::world
