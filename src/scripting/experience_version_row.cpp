#include "scripting/experience_version_row.h"

#include <array>
#include <string_view>

namespace scripting {

namespace {

bool is_draft(const protocol::ModRelease& release) { return release.visibility == protocol::Visibility::Draft; }

std::string_view state_word(const VersionStates& states, const std::string& project_id) {
    static constexpr std::array<std::string_view, 5> kWords{"missing", "current", "updating", "changed", "pinned"};
    const auto found = states.find(project_id);
    // A project the cloud state has not looked at yet, or a code it does not know, reads as current.
    if (found == states.end() || found->second < 0 || found->second >= int(kWords.size())) return "current";
    return kWords[size_t(found->second)];
}

}  // namespace

std::vector<ExperienceVersionRow> experience_version_row(const std::vector<protocol::Project>& projects,
                                                         const VersionStates& states) {
    std::vector<ExperienceVersionRow> rows;
    for (const protocol::Project& project : projects) {
        if (!project.latest) continue;
        const protocol::ModRelease& latest = *project.latest;
        ExperienceVersionRow row{project.id,
                                 latest.attribution.release_id,
                                 latest.attribution.mod_id,
                                 latest.attribution.version,
                                 project.owner.username,
                                 {},
                                 is_draft(latest),
                                 std::string(state_word(states, project.id))};
        for (const protocol::ModRelease& release : project.versions)
            row.versions.push_back({release.attribution.release_id, release.attribution.version, is_draft(release)});
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace scripting
