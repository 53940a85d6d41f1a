#pragma once
// Which published mod a folder or a file belongs to, read from the link files of its folders.
#include <filesystem>
#include <optional>
#include <string>

#include "protocol/link_file.h"

namespace cloud {

// The link file ".morvic-cloud.json" of a mod folder; none when it is missing, unreadable or
// not a valid record.
std::optional<protocol::Installed> read_mod_link(const std::filesystem::path& folder);

// The link of a mod published by somebody else that holds `path`: the first readable link
// file in the path's parent folder or up to seven further ancestors, nearest first. Nothing
// for a draft, a link without publisher or licence, or one published by `account`.
std::optional<protocol::Installed> find_mod_link(const std::filesystem::path& path,
                                                 const std::optional<std::string>& account);

}  // namespace cloud
