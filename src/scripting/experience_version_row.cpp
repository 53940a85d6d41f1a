/*
 * Turns the user's projects into rows for the home screen, pairing each latest release with the
 * local install state. A first pass maps each id to its first project, and a second builds the
 * rows in project order. Rows take their version lists through that map, so the first pass must
 * cover all projects before any row is made.
 */
#include "scripting/experience_version_row.h"

#include <string_view>
#include <unordered_map>

namespace scripting {

namespace {

bool is_draft(const protocol::ModRelease& release) { return release.visibility == protocol::Visibility::Draft; }

}  // namespace

std::vector<engine::world::RemoteExperience> experience_version_row(const std::vector<protocol::Project>& projects,
                                                                     const engine::world::InstallStates& states) {
    // Views into `projects`, which outlives the walk; the first project of an id wins.
    std::unordered_map<std::string_view, const protocol::Project*> first_of_id;
    first_of_id.reserve(projects.size());
    for (const protocol::Project& project : projects) first_of_id.try_emplace(project.id, &project);

    std::vector<engine::world::RemoteExperience> rows;
    for (const protocol::Project& project : projects) {
        if (!project.latest) continue;
        const protocol::ModRelease& latest = *project.latest;
        // Filled by position, so the values must follow the field order of RemoteExperience. The
        // empty braces are the version list, filled below.
        engine::world::RemoteExperience row{project.id,
                                             latest.attribution.release_id,
                                             latest.attribution.mod_id,
                                             latest.attribution.version,
                                             project.owner.username,
                                             {},
                                             engine::world::install_state(states, project.id),
                                             is_draft(latest)};
        // The lookup can't fail, since the first pass entered every project, even those without a
        // latest release. If a repeated id has its latest release only on the second project, the
        // row still lists the first one's versions.
        const std::vector<protocol::ModRelease>& versions = first_of_id.at(project.id)->versions;
        row.versions.reserve(versions.size());
        for (const protocol::ModRelease& release : versions)
            row.versions.push_back({release.attribution.release_id, release.attribution.version, is_draft(release)});
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace scripting
