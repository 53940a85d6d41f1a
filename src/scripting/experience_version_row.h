#pragma once
// The signed-in user's published experiences as the home screen lists them, with the state of
// the local copy of each.
#include <vector>

#include "engine/world/experience_records.h"
#include "protocol/project.h"

namespace scripting {

// One row per project that has a latest release, in project order; a project the sync scan
// has not recorded reads as missing. A repeated project id lists the versions of its first
// project.
std::vector<engine::world::RemoteExperience> experience_version_row(const std::vector<protocol::Project>& projects,
                                                                     const engine::world::InstallStates& states);

}  // namespace scripting
