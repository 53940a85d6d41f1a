#pragma once
// The Account & Sharing window: the account and server section and, signed in, the
// sync-status panel. Called every frame; besides drawing it keeps the cloud state's project
// in step with the editor's current mod and checks whether that mod changed since its upload.
#include <filesystem>
#include <optional>

#include "cloud/publish/local_mod.h"

namespace cloud {
struct CloudState;
}

namespace editor::sharing {

// Polls the cloud state; while the window is open also loads the configuration, checks the
// current mod and draws. A path a finished install left for the editor to open.
std::optional<std::filesystem::path> account_sharing_window(cloud::CloudState& cloud, const std::filesystem::path& saves,
                                                            const std::filesystem::path& mods,
                                                            const std::optional<cloud::publish::LocalMod>& mod);

// The check of a current mod, once per mod and fingerprint, only while no job is in flight:
// the project its link names selected (a move only), the upload-state label, and for a linked
// mod without unsaved edits the job that compares it with its upload.
void check_current_mod(cloud::CloudState& cloud, const cloud::publish::LocalMod& mod);

}  // namespace editor::sharing
