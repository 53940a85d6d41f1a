// What the cloud state does with one mod folder's link: the pin switch and the question
// whether a player's error there may go to the mod's developers.
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/mod_link.h"
#include "cloud/publish/upload_package.h"

namespace cloud {

base::Status rewrite_mod_link(CloudState& state, const std::filesystem::path& folder, bool pinned) {
    TRY_VOID(protocol::set_pinned(folder, pinned));
    state.sync_scan_needed = true;
    return {};
}

namespace {

// "@name" parent folders hold the mods published under that namespace.
std::string namespace_of_folder(const std::filesystem::path& folder) {
    const std::string parent = folder.parent_path().filename().string();
    if (!base::is_valid_utf8(parent) || !parent.starts_with('@')) return {};
    return parent.substr(1);
}

}  // namespace

std::optional<ReportTarget> mod_link_matches_server(const CloudState& state, const std::filesystem::path& folder) {
    auto link = read_mod_link(folder);
    if (!link) return std::nullopt;
    const auto client = api::normalize_server_url(state.server, state.token);
    if (!client || client->server != link->server) return std::nullopt;
    // Nobody is told about errors in their own upload.
    if (state.account && state.account->id == link->publisher) return std::nullopt;
    if (!state.token) return std::nullopt;
    // An edited copy's errors may be the editor's, not the developers'.
    if (!publish::local_package_hash(folder, namespace_of_folder(folder), *link)) return std::nullopt;
    return ReportTarget{std::move(link->project), std::move(link->revision)};
}

}  // namespace cloud
