/*
 * Turns changes into a map that the checks and the module loader look up by path text. Entry keys
 * and lookups must both go through path_key, or a path written with backslashes would miss its
 * entry.
 */
#include "scripting/change_overlay.h"

#include <algorithm>

#include "base/files.h"
#include "base/text.h"

namespace scripting {

std::string path_key(const std::filesystem::path& path) {
    std::string key = base::path_to_utf8(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

std::filesystem::path mods_path(const std::filesystem::path& mods_dir, const std::string& relative) {
    std::filesystem::path path = mods_dir;
    // The u8string makes the path read its text as UTF-8, not in the platform's narrow encoding.
    for (std::string_view part : base::split(relative, '/')) path /= std::u8string(part.begin(), part.end());
    return path;
}

ChangeOverlay change_overlay(const std::vector<ProposedChange>& changes, const std::filesystem::path& mods_dir) {
    ChangeOverlay overlay;
    for (const ProposedChange& change : changes) overlay[path_key(mods_path(mods_dir, change.path))] = change.text;
    return overlay;
}

}  // namespace scripting
