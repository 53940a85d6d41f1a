#pragma once
// The two dependency jobs: locking a mod's dependencies when the editor asks, and downloading
// the locked ones that a mod folder lacks when the sync scan finds some missing. Each ends in
// DependenciesLocked (with the mod's entry script) or Failed.
#include <filesystem>

#include "cloud/cloud_state.h"
#include "cloud/publish/local_mod.h"

namespace cloud {

// Resolves and locks the mod's dependencies; `update` moves each to the newest release its
// requirement allows.
CloudJob job_lock_dependencies(publish::LocalMod mod, bool update);

// Fills the folder's cache: from local copies first, then each missing entry from the server
// (through the folder's linked revision when it has one, else by its locked release). A
// download that fails gives way to resolving the whole mod again with update off.
CloudJob job_install_dependencies(std::filesystem::path mod_folder);

}  // namespace cloud
