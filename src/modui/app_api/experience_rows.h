#pragma once
// The script objects ("rows") of the three experience lists of the `app` module: public
// releases, the user's projects on the server, and the experiences in the mods folder. Each
// gives its pairs to the object builder in a fixed order.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "engine/world/experience_records.h"
#include "rune/value.h"
#include "scripting/experience_info.h"

namespace modui::app_api {

// A server mod id split for display: `title` after the last "/", `scope` before the first;
// an id without "/" is all three.
struct ModIdParts {
    std::string_view title;
    std::string_view scope;
    std::string_view name;
};
ModIdParts split_mod_id(std::string_view mod_id);

// "@team" of "@team/racer"; empty for a name without a namespace.
std::string_view local_scope(std::string_view name);

base::Result<rune::Value> public_experience_row(const engine::world::PublicExperience& entry);
base::Result<rune::Value> remote_experience_row(const engine::world::RemoteExperience& entry);
// Reads the link file of the experience's folder (the mods folder joined with its name).
base::Result<rune::Value> local_experience_row(const scripting::ExperienceInfo& entry,
                                               const std::filesystem::path& mods_folder);

}  // namespace modui::app_api
