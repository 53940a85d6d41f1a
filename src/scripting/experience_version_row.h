#pragma once
// The signed-in user's published experiences as the home screen lists them, with the state of
// the local copy of each.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/project.h"
#include "ui/modui/app_api/experience_records.h"

namespace scripting {

// The cloud state's code for a project's local copy: 0 missing, 1 current, 2 updating,
// 3 changed, 4 pinned; keyed by project identifier.
using VersionStates = std::unordered_map<std::string, int>;

// One row per project that has a latest release, in project order.
// A project the cloud state has not looked at yet, or a code it does not know, reads as current.
std::vector<modui::app_api::RemoteExperience> experience_version_row(const std::vector<protocol::Project>& projects,
                                                                     const VersionStates& states);

}  // namespace scripting
