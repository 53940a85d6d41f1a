#include "modui/app_api/experience_lists.h"

#include <memory_resource>
#include <string_view>
#include <unordered_set>

#include "protocol/invite.h"
#include "scripting/experience_version_row.h"

namespace modui::app_api {

namespace {

using engine::world::PublicExperience;

// Hands `take` each release that gives a row, in order, while `take` returns true.
template <typename Take>
void for_each_kept_release(const std::vector<protocol::ModRelease>& releases, Take take) {
    // Views into `releases`, which outlives the walk. The walk runs every frame, so the set's
    // nodes and buckets come from one block rather than one allocation each.
    std::pmr::monotonic_buffer_resource arena(releases.size() * 64);
    std::pmr::unordered_set<std::string_view> seen(&arena);
    seen.reserve(releases.size());
    for (const protocol::ModRelease& release : releases) {
        if (!release.project_id || !release.supports_client_version(protocol::app_version)) continue;
        if (!seen.insert(release.attribution.mod_id).second) continue;
        if (!take(release)) return;
    }
}

// Assigning over the row's own texts and lists reuses their storage, which keeps the frame
// that finds nothing changed free of allocations.
void fill_public_row(PublicExperience& row, const protocol::ModRelease& release,
                     const engine::world::InstallStates& states) {
    row.project = *release.project_id;
    row.release = release.attribution.release_id;
    row.mod_id = release.attribution.mod_id;
    row.version = release.attribution.version;
    row.owner = release.publisher.username;
    if (release.changelog)
        row.changelog = *release.changelog;
    else
        row.changelog.clear();
    row.recommended_by_friends = release.recommended_by_friends;
    row.state = engine::world::install_state(states, *release.project_id);
    row.published_at = release.published_at.value_or(0);
    row.recommendations = release.recommendations;
    row.community_score = release.community_score;
    row.open_rooms = release.open_rooms;
    row.active_players = release.active_players;
    row.staff_recommended = release.staff_recommended;
    row.recommended_by_me = release.recommended_by_me;
    row.not_interested_by_me = release.not_interested_by_me;
}

// Whether the releases give exactly `current`, row by row; stops at the first difference.
bool public_rows_equal(const std::vector<protocol::ModRelease>& releases, const engine::world::InstallStates& states,
                       const std::vector<PublicExperience>& current) {
    PublicExperience scratch;
    std::size_t matched = 0;
    bool equal = true;
    for_each_kept_release(releases, [&](const protocol::ModRelease& release) {
        if (matched == current.size()) return equal = false;
        fill_public_row(scratch, release, states);
        return equal = scratch == current[matched++];
    });
    return equal && matched == current.size();
}

}  // namespace

std::vector<PublicExperience> public_experience_rows(const std::vector<protocol::ModRelease>& releases,
                                                     const engine::world::InstallStates& states) {
    std::vector<PublicExperience> rows;
    rows.reserve(releases.size());
    for_each_kept_release(releases, [&](const protocol::ModRelease& release) {
        fill_public_row(rows.emplace_back(), release, states);
        return true;
    });
    return rows;
}

std::optional<ExperienceLists> rebuilt_experience_lists(const std::vector<protocol::ModRelease>& public_mods,
                                                        const std::vector<protocol::Project>& projects,
                                                        const engine::world::InstallStates& states,
                                                        const std::vector<PublicExperience>& current_public,
                                                        const std::vector<engine::world::RemoteExperience>& current_remote) {
    std::vector<engine::world::RemoteExperience> remote_rows = scripting::experience_version_row(projects, states);
    // Nearly every frame changes nothing: the public rows are only made once they differ.
    if (remote_rows == current_remote && public_rows_equal(public_mods, states, current_public)) return std::nullopt;
    return ExperienceLists{public_experience_rows(public_mods, states), std::move(remote_rows)};
}

}  // namespace modui::app_api
