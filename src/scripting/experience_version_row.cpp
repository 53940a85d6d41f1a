#include "scripting/experience_version_row.h"


namespace scripting {

namespace {

bool is_draft(const protocol::ModRelease& release) { return release.visibility == protocol::Visibility::Draft; }

modui::app_api::SyncState sync_state(const VersionStates& states, const std::string& project_id) {
    using modui::app_api::SyncState;
    const auto found = states.find(project_id);
    if (found == states.end() || found->second < 0 || found->second > int(SyncState::Pinned)) return SyncState::Current;
    return SyncState(found->second);
}

}  // namespace

std::vector<modui::app_api::RemoteExperience> experience_version_row(const std::vector<protocol::Project>& projects,
                                                                     const VersionStates& states) {
    std::vector<modui::app_api::RemoteExperience> rows;
    for (const protocol::Project& project : projects) {
        if (!project.latest) continue;
        const protocol::ModRelease& latest = *project.latest;
        modui::app_api::RemoteExperience row{project.id,
                                             latest.attribution.release_id,
                                             latest.attribution.mod_id,
                                             latest.attribution.version,
                                             project.owner.username,
                                             {},
                                             sync_state(states, project.id),
                                             is_draft(latest)};
        for (const protocol::ModRelease& release : project.versions)
            row.versions.push_back({release.attribution.release_id, release.attribution.version, is_draft(release)});
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace scripting
