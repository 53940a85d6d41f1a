#pragma once
// Listings of the mods folder for the editor's tree and the `editor` script module, and the
// path text the editor and the scripts share. Symbolic links to folders are never followed:
// a link to a folder above would list without end.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editor {

struct DirEntry {
    std::filesystem::path path;
    std::string name;  // the file name as UTF-8, invalid bytes replaced
    std::optional<std::vector<DirEntry>> children;  // a folder's own listing
};

// One entry of a folder, without what a sub-folder holds.
struct FolderEntry {
    std::filesystem::path path;
    std::string name;  // the file name as UTF-8, invalid bytes replaced
    bool folder = false;  // a real folder, not a link to one
};
// A folder's own entries in listing order: names beginning with "." are left out; folders
// come first, then names by their Unicode lower case, byte by byte. An unreadable folder
// lists nothing.
std::vector<FolderEntry> folder_entries_sorted(const std::filesystem::path& folder);

// The folder's entries in that order, each sub-folder with its own listing.
std::vector<DirEntry> list_dir_sorted(const std::filesystem::path& folder);

// The path relative to the mods folder with "/" separators; nothing when it is not inside.
std::optional<std::string> relative_mod_path(const std::filesystem::path& mods, const std::filesystem::path& path);
// The same, or the whole path (with "/" separators) when it is not inside.
std::string mods_path_text(const std::filesystem::path& mods, const std::filesystem::path& path);

// Appends the text files under `start` (or `start` itself when it is a file), relative to the
// mods folder, in byte order of their names, sub-folders at their place. Hidden names are
// skipped, folders and files alike.
void list_mod_files(const std::filesystem::path& mods, const std::filesystem::path& start,
                    std::vector<std::string>& out);

}  // namespace editor
