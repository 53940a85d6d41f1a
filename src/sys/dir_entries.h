#pragma once
// One folder's entries as the mods folder scan, change detection and the experience list see
// them.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace sys {

struct DirEntry {
    std::filesystem::path path;
    std::string name;  // the file name, lossily converted to UTF-8
    bool is_folder = false;  // following links
    bool is_link = false;    // the entry itself is a symbolic link
};

// The entries in the order the system lists them; an entry that cannot be read is left out.
// Fails with the system's text when the folder itself cannot be opened.
base::Result<std::vector<DirEntry>> read_dir_entries(const std::filesystem::path& folder);

}  // namespace sys
