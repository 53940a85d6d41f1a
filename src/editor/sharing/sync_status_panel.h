#pragma once
// The publishing half of the Account & Sharing window: the local mods that are not up to date
// with one button that submits the changed ones, then the current mod's package, steps and
// dependencies with the project page under them, or a hint without a current mod.
#include <filesystem>
#include <optional>

#include "cloud/publish/local_mod.h"
#include "protocol/project.h"

namespace cloud {
struct CloudState;
}

namespace editor::sharing {


// Draws one frame of the panel; everything that outlives the frame is the cloud state's.
void sync_status_panel(cloud::CloudState& cloud, const std::filesystem::path& mods, const std::optional<cloud::publish::LocalMod>& mod);

// The current mod's server project: the one its link names on this server, else the user's
// project that pairs with it by name. None when neither is listed.
std::optional<protocol::Project> current_mod_project(const cloud::CloudState& cloud, const cloud::publish::LocalMod& mod);

// Refills the submit form for another mod (the entry script tells them apart).
void refill_submit_form(cloud::CloudState& cloud, const cloud::publish::LocalMod& mod, const std::optional<protocol::Project>& project);

}  // namespace editor::sharing
