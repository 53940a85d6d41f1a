#pragma once
// Which published mod a folder or a file belongs to, read from the link files of its folders,
// and the small facts about local mods that the link file and its neighbours tell.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/publish/local_mod.h"
#include "base/result.h"
#include "protocol/link_file.h"

namespace cloud {

// Where the mod's link file lies: inside a mod folder, or beside a single script as
// ".{file name}.morvic-cloud.json".
std::filesystem::path mod_link_file_name(const publish::LocalMod& mod);
struct CloudState;

// The link file ".morvic-cloud.json" of a mod folder; none when it is missing, a symbolic
// link, unreadable or not a valid record.
std::optional<protocol::Installed> read_mod_link(const std::filesystem::path& folder);

// The link of a mod published by somebody else that holds `path`: the first readable link
// file in the path's parent folder or up to seven further ancestors, nearest first. Nothing
// for a draft, a link without publisher or licence, or one published by `account`.
std::optional<protocol::Installed> find_mod_link(const std::filesystem::path& path,
                                                 const std::optional<std::string>& account);

// The version of the mod `name` of the mods folder: its link's, else its experience's, else
// the trimmed "version" text of its morvic.json; none when none of them has one.
std::optional<std::string> local_mod_version(const std::filesystem::path& mods, std::string_view name);

// The existing folder "mods" beside `path` (in its parent), links followed; none without one.
std::optional<std::filesystem::path> mods_folder(const std::filesystem::path& path);
// Pins or unpins the folder's copy; only `pinned` changes, keys the reader skipped are
// dropped. Asks for a new sync-status scan on success.
base::Status rewrite_mod_link(CloudState& state, const std::filesystem::path& folder, bool pinned);

struct ReportTarget;
// The project revision a player's error in this folder is reported to: only for an unedited
// copy of somebody else's upload on the server in use, with a session held.
std::optional<ReportTarget> mod_link_matches_server(const CloudState& state, const std::filesystem::path& folder);

}  // namespace cloud
