#pragma once
// The Release step of the submit flow: the version and client requirement, the draft switch,
// the changelog, who may see it and on which terms, the rights statement, the warnings that
// hold the button back, and the button that moves a never-shared folder mod to its package's
// folder and starts the submit job. It keeps nothing of its own: the form is the cloud state's.
#include <filesystem>
#include <optional>

#include "cloud/publish/local_mod.h"
#include "protocol/project.h"

namespace cloud {
struct CloudState;
}

namespace editor::sharing {


// One frame for the mod and its matched project; `published`: the project has a shared
// version; `out_of_date`: the kept comparison does not tell about this mod.
void submit_dialog(cloud::CloudState& cloud, const std::filesystem::path& mods, const cloud::publish::LocalMod& mod,
                   const std::optional<protocol::Project>& project, bool published, bool out_of_date);

}  // namespace editor::sharing
