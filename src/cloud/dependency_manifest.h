#pragma once
// The dependency part of a mod folder's morvic.json, as resolving and the editor's lock view
// read it.
#include <filesystem>

#include "base/result.h"
#include "protocol/dependencies.h"

namespace cloud {

// A folder without a morvic.json has the default manifest (nothing set, no dependencies);
// an unreadable file gives the read error, a malformed one "morvic.json: {}", and either is
// then checked by the manifest's own rules.
base::Result<protocol::DependencyManifest> read_dependency_manifest(const std::filesystem::path& mod_folder);

}  // namespace cloud
