#pragma once
// Filling a mod folder's dependency cache from local copies of the locked packages: the
// folder "@namespace/name" beside the mod in the mods folder, built as an upload would build
// it, counts when its package is exactly the locked content. Never uses the network; runs
// wherever a mod is built (the UI thread at mod loading, the tests worker thread) and in the
// install job.
#include <filesystem>

#include "base/result.h"

namespace cloud {

// Fails only on a lock file that cannot be read or parsed ("morvic.lock: {}"); a folder without
// a lock, or any entry without a usable local copy, is no failure.
base::Status install_dependencies(const std::filesystem::path& mod_folder);

// Whether the mod's locked dependencies still need downloading: false without a lock file,
// true for a lock that cannot be read or parsed, else whether an entry stays uncached once
// the local copies have been tried.
bool read_mod_lock(const std::filesystem::path& mod_folder);

}  // namespace cloud
