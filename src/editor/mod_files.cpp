/*
 * Reads folders from disk and offers them as one sorted level, as a tree, or as a flat list of
 * path texts. All three start from read_folder, which reports trouble as missing entries instead
 * of throwing, so an unreadable folder looks empty. Path texts are relative to the mods folder
 * where possible and use forward slashes on every platform.
 */
#include "editor/mod_files.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/file_status.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "engine/world/script_access.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// The folder's entries; an entry whose kind can't be read is skipped.
std::vector<FolderEntry> read_folder(const fs::path& folder) {
    std::vector<FolderEntry> found;
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    // An error while stepping ends the loop, and the entries found so far are still returned.
    for (; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        // The link itself is examined, not its target, so a link to a folder isn't marked as one
        // and the recursive walks can't loop through it.
        const fs::file_status status = it->symlink_status(kind_error);
        if (kind_error) continue;
        found.push_back({it->path(), base::path_to_utf8(it->path().filename()), fs::is_directory(status)});
    }
    return found;
}

// "mods/a/" has an empty file name after normalising, so its parent "mods/a" is taken; a bare root
// such as "/" stays as it is.
fs::path without_trailing_separator(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

bool hidden(const FolderEntry& entry) { return entry.name.starts_with('.'); }

std::string with_forward_slashes(std::string text) {
    std::ranges::replace(text, '\\', '/');
    return text;
}

bool is_listed_file(const fs::path& path) {
    static constexpr std::array<std::string_view, 8> kExtensions = {".rn",   ".md",   ".txt",  ".csv",
                                                                     ".vert", ".frag", ".json", ".toml"};
    if (!base::is_regular_file(path)) return false;
    // The comparison is case-sensitive: "notes.MD" is not listed.
    const std::string extension = path.extension().string();
    return std::ranges::find(kExtensions, extension) != kExtensions.end();
}

}  // namespace

std::vector<FolderEntry> folder_entries_sorted(const fs::path& folder) {
    std::vector<FolderEntry> found = read_folder(folder);
    std::erase_if(found, hidden);
    // Each lower-case key is built once instead of in every comparison.
    std::vector<std::pair<std::string, FolderEntry>> keyed;
    keyed.reserve(found.size());
    for (FolderEntry& entry : found) {
        std::string key = base::lower_case(entry.name);
        keyed.emplace_back(std::move(key), std::move(entry));
    }
    // Folders come first, then names without regard to case: folder "Zed", then "abc.rn", then
    // "B.rn".
    std::ranges::sort(keyed, [](const auto& a, const auto& b) {
        if (a.second.folder != b.second.folder) return a.second.folder;
        return a.first < b.first;
    });
    std::vector<FolderEntry> out;
    out.reserve(keyed.size());
    for (auto& [key, entry] : keyed) out.push_back(std::move(entry));
    return out;
}

std::vector<DirEntry> list_dir_sorted(const fs::path& folder) {
    std::vector<DirEntry> out;
    for (FolderEntry& entry : folder_entries_sorted(folder)) {
        DirEntry listed{std::move(entry.path), std::move(entry.name), std::nullopt};
        // A folder always gets a list, even an empty one, while a file keeps nullopt; this is what
        // tells them apart. The path is read from `listed` because `entry` has been moved from.
        if (entry.folder) listed.children = list_dir_sorted(listed.path);
        out.push_back(std::move(listed));
    }
    return out;
}

std::optional<std::string> relative_mod_path(const fs::path& mods, const fs::path& path) {
    // Normal forms, so "mods/a/../.." is not taken for a path inside.
    const fs::path root = without_trailing_separator(mods), normal = without_trailing_separator(path);
    if (!base::path_within(root, normal)) return std::nullopt;
    const fs::path relative = normal.lexically_relative(root);
    // The mods folder itself gives an empty string, which is distinct from the nullopt for a path
    // outside it.
    if (relative == ".") return std::string();
    return with_forward_slashes(base::path_to_utf8(relative));
}

std::string mods_path_text(const fs::path& mods, const fs::path& path) {
    return relative_mod_path(mods, path).value_or(with_forward_slashes(base::path_to_utf8(path)));
}

void list_mod_files(const fs::path& mods, const fs::path& start, std::vector<std::string>& out) {
    // A start that is a regular file is added whatever its extension or name; the filters below
    // apply to entries found inside folders.
    if (base::is_regular_file(start)) {
        out.push_back(mods_path_text(mods, start));
        return;
    }
    std::vector<FolderEntry> found = read_folder(start);
    // This order is by bytes with files and folders mixed, so "B.rn" comes before "a.rn", unlike
    // in folder_entries_sorted.
    std::ranges::sort(found, {}, &FolderEntry::name);
    for (const FolderEntry& entry : found) {
        // Skipping a hidden folder also leaves out everything beneath it.
        if (hidden(entry)) continue;
        if (entry.folder)
            list_mod_files(mods, entry.path, out);
        else if (is_listed_file(entry.path))
            out.push_back(mods_path_text(mods, entry.path));
    }
}

}  // namespace editor
