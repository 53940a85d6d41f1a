/*
 * Turns the releases and projects it is given into the rows scripts see, and reports whether those
 * rows differ from the current ones. Public releases are filtered and cut down to one row per mod,
 * while the rows for projects come from the scripting side. Both lists are rebuilt in full on each
 * call, and comparing them with the current ones lets the caller leave its copies alone when
 * nothing changed.
 */
#include "ui/modui/app_api/experience_lists.h"

#include <string_view>
#include <unordered_set>

#include "protocol/invite.h"
#include "scripting/experience_version_row.h"

namespace modui::app_api {

std::vector<engine::world::PublicExperience> public_experience_rows(const std::vector<protocol::ModRelease>& releases,
                                                     const engine::world::InstallStates& states) {
    std::vector<engine::world::PublicExperience> rows;
    rows.reserve(releases.size());
    // Views into `releases`, which outlives the walk.
    std::unordered_set<std::string_view> seen;
    seen.reserve(releases.size());
    for (const protocol::ModRelease& release : releases) {
        // Has to come before the insert below: a release skipped here does not use up its mod id,
        // so a later supported release of the same mod can still get the row. It also guards the
        // `*release.project_id` reads.
        if (!release.project_id || !release.supports_client_version(protocol::app_version)) continue;
        // The first release that passes wins, so the order of `releases` decides which version of
        // a mod is shown.
        if (!seen.insert(release.attribution.mod_id).second) continue;
        rows.push_back({
            .project = *release.project_id,
            .release = release.attribution.release_id,
            .mod_id = release.attribution.mod_id,
            .version = release.attribution.version,
            .owner = release.publisher.username,
            .changelog = release.changelog.value_or(""),
            .recommended_by_friends = release.recommended_by_friends,
            .state = engine::world::install_state(states, *release.project_id),
            .published_at = release.published_at.value_or(0),
            .recommendations = release.recommendations,
            .community_score = release.community_score,
            .open_rooms = release.open_rooms,
            .active_players = release.active_players,
            .staff_recommended = release.staff_recommended,
            .recommended_by_me = release.recommended_by_me,
            .not_interested_by_me = release.not_interested_by_me,
        });
    }
    return rows;
}

std::optional<ExperienceLists> rebuilt_experience_lists(const std::vector<protocol::ModRelease>& public_mods,
                                                        const std::vector<protocol::Project>& projects,
                                                        const engine::world::InstallStates& states,
                                                        const std::vector<engine::world::PublicExperience>& current_public,
                                                        const std::vector<engine::world::RemoteExperience>& current_remote) {
    ExperienceLists next{public_experience_rows(public_mods, states),
                         scripting::experience_version_row(projects, states)};
    // Vectors compare element by element, so a new order alone counts as a change. If either list
    // differs both are returned; an empty optional means "unchanged", not "no rows".
    if (next.public_rows == current_public && next.remote_rows == current_remote) return std::nullopt;
    return next;
}

}  // namespace modui::app_api
