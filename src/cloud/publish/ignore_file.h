#pragma once
// A mod folder's ".morvicignore": the package paths left out of every upload, one per line,
// each naming a file or a whole folder. No wildcards: an entry matches byte for byte.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cloud::publish {

inline constexpr std::string_view ignore_file_name = ".morvicignore";
// A list of paths has no use for more; the file is never read whole past it.
inline constexpr std::size_t kIgnoreFileBytes = 64 * 1024;

// The entries in file order, each trimmed of white space and then of "/" at both ends; blank
// lines and lines starting "#" are none. A missing, unreadable or non-UTF-8 file lists nothing.
// A file over kIgnoreFileBytes fails with ".morvicignore: larger than the 65536 byte limit":
// uploading as if it listed nothing would send what the user left out.
base::Result<std::vector<std::string>> read_ignore_file(const std::filesystem::path& folder);

// Lists `entry` exactly once, at the end (`ignored`), or not at all, keeping every other line
// as it was. Fails with "Couldn't write .morvicignore: {reason}", or as read_ignore_file for
// a file over the limit, which is then left alone.
base::Status set_ignored(const std::filesystem::path& folder, std::string_view entry, bool ignored);

// The package path is an entry or lies inside a folder that one names.
bool is_excluded(std::string_view package_path, std::span<const std::string> exclusions);

}  // namespace cloud::publish
