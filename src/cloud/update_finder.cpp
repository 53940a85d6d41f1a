/*
 * Turns an installed copy into an entry of the download queue: the copy's link names the project,
 * candidate_release() finds a release in the lists the state already holds, and the entry is added
 * last. Each check returns before that, so a failure leaves the queue as it was.
 */
#include "cloud/update_finder.h"

#include <fmt/format.h>

#include <algorithm>

#include "cloud/mod_link.h"
#include "protocol/invite.h"

namespace cloud {
namespace {

// The account's project first; one without a latest release falls through to the public list.
const protocol::ModRelease* candidate_release(const CloudState& state, const std::string& project_id) {
    const auto project = std::ranges::find(state.projects, project_id, &protocol::Project::id);
    if (project != state.projects.end() && project->latest) return &*project->latest;
    // The first match in list order wins; versions are not compared. Releases without a project
    // are passed over before the id is read.
    const auto published = std::ranges::find_if(state.mods, [&](const protocol::ModRelease& release) {
        return release.project_id && *release.project_id == project_id;
    });
    // The pointer leads into the state's own lists and holds until they change.
    return published == state.mods.end() ? nullptr : &*published;
}

}  // namespace

base::Status find_newer_version(CloudState& state, const std::filesystem::path& copy) {
    const std::optional<protocol::Installed> link = read_mod_link(copy);
    if (!link) return base::fail("That copy didn't come from the server");
    const protocol::ModRelease* release = candidate_release(state, link->project);
    if (!release) return base::fail("No newer version on the account");
    if (!release->supports_client_version(protocol::app_version))
        return base::fail(fmt::format("Version {} requires Morvic {} (this app is {})", release->attribution.version,
                                      release->client_version.value_or(""), protocol::app_version));
    state.pending_downloads.push_back({link->project, release->attribution.release_id, copy});
    return {};
}

}  // namespace cloud
