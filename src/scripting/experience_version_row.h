#pragma once
// The signed-in user's published experiences as the home screen lists them, with the state of
// the local copy of each.
#include <vector>

#include "protocol/project.h"
#include "ui/modui/app_api/experience_records.h"

namespace scripting {

// One row per project that has a latest release, in project order; a project the sync scan
// has not recorded reads as missing.
std::vector<modui::app_api::RemoteExperience> experience_version_row(const std::vector<protocol::Project>& projects,
                                                                     const modui::app_api::InstallStates& states);

}  // namespace scripting
