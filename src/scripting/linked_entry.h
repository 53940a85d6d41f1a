#pragma once
// The entry script that a mod folder's cloud link file names.
#include <filesystem>
#include <optional>

#include "protocol/link_file.h"

namespace scripting {

// The folder joined with the link file's `entry`, when that is a safe package path naming an
// existing file; nothing when the link is missing, unreadable or names no such file.
std::optional<std::filesystem::path> linked_entry_file(const std::filesystem::path& folder);
// The same for the folder's link already read.
std::optional<std::filesystem::path> linked_entry_file(const std::filesystem::path& folder,
                                                       const protocol::Installed& link);

}  // namespace scripting
