#pragma once
// One folder's entries as the mods folder scan, change detection, the experience list and the
// guide walk see them.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace sys {

// An entry by its name alone, told from the listing's own file types where the system gives
// them: a walk over thousands of files then asks for the status of links only.
struct DirName {
    std::string name;  // the name's bytes as the system gives them
    bool is_folder = false;  // following links
    bool is_link = false;    // the entry itself is a symbolic link
};

struct DirEntry {
    std::filesystem::path path;
    std::string name;  // the file name, lossily converted to UTF-8
    bool is_folder = false;  // following links
    bool is_link = false;    // the entry itself is a symbolic link
};

// The entries in the order the system lists them, without "." and ".."; an entry that cannot
// be read is left out. Fails with the system's text when the folder itself cannot be opened.
base::Result<std::vector<DirName>> read_dir_names(const std::filesystem::path& folder);
base::Result<std::vector<DirEntry>> read_dir_entries(const std::filesystem::path& folder);

}  // namespace sys
