#pragma once
// The signed-in user's published experiences as the home screen lists them, with the state of
// the local copy of each.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/project.h"

namespace scripting {

// The cloud state's code for a project's local copy: 0 missing, 1 current, 2 updating,
// 3 changed, 4 pinned; keyed by project identifier.
using VersionStates = std::unordered_map<std::string, int>;

struct ReleaseVersion {
    std::string release_id;
    std::string version;
    bool draft = false;
    bool operator==(const ReleaseVersion&) const = default;
};

struct ExperienceVersionRow {
    std::string project_id;
    std::string release_id;  // of the latest release, as are the two below
    std::string mod_name;
    std::string version;
    std::string owner;  // user name
    std::vector<ReleaseVersion> versions;
    bool draft = false;  // the latest release is a draft
    std::string state;   // "missing", "current", "updating", "changed" or "pinned"
    bool operator==(const ExperienceVersionRow&) const = default;
};

// One row per project that has a latest release, in project order.
std::vector<ExperienceVersionRow> experience_version_row(const std::vector<protocol::Project>& projects,
                                                         const VersionStates& states);

}  // namespace scripting
