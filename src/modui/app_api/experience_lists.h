#pragma once
// The World's two lists of published experiences, rebuilt in every GUI frame from what the
// cloud state keeps: the public releases this client can run, one per mod id, and the
// signed-in user's projects that have a release.
#include <optional>
#include <vector>

#include "engine/world/experience_records.h"
#include "protocol/project.h"
#include "protocol/release.h"

namespace modui::app_api {

struct ExperienceLists {
    std::vector<engine::world::PublicExperience> public_rows;
    std::vector<engine::world::RemoteExperience> remote_rows;
    bool operator==(const ExperienceLists&) const = default;
};

// Public rows in the server's order: releases this client can't run or without a project id
// are left out, and of several releases with one mod id only the first is kept.
std::vector<engine::world::PublicExperience> public_experience_rows(const std::vector<protocol::ModRelease>& releases,
                                                     const engine::world::InstallStates& states);

// The lists made anew, or nothing when both equal the current ones field by field; a caller
// that gets lists replaces both and adds the event "experiences_changed".
std::optional<ExperienceLists> rebuilt_experience_lists(const std::vector<protocol::ModRelease>& public_mods,
                                                        const std::vector<protocol::Project>& projects,
                                                        const engine::world::InstallStates& states,
                                                        const std::vector<engine::world::PublicExperience>& current_public,
                                                        const std::vector<engine::world::RemoteExperience>& current_remote);

}  // namespace modui::app_api
