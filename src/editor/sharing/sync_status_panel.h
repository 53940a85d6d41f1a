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

// Draws one frame of the panel; everything that outlives the frame is the cloud state's.
void sync_status_panel(CloudState& cloud, const std::filesystem::path& mods, const std::optional<LocalMod>& mod);

// The current mod's server project: the one its link names on this server, else the user's
// project that pairs with it by name. None when neither is listed.
std::optional<protocol::Project> current_mod_project(const CloudState& cloud, const LocalMod& mod);

// Refills the submit form for another mod (the entry script tells them apart).
void refill_submit_form(CloudState& cloud, const LocalMod& mod, const std::optional<protocol::Project>& project);

}  // namespace cloud
