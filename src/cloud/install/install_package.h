#pragma once
// Installing a package downloaded from the server as a mod folder: the package must be valid,
// meant for this app, exactly the revision the server names and of a well-formed namespace;
// it then goes, through a staging folder, to its default folder, a second copy beside it, a
// pinned copy named after its version, or over the installed copy it updates. Until the final
// move nothing changes but the staging folder (and a mods or namespace folder made when
// missing), so a failed install leaves the mods folder as it was.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "cloud/dependency_artifacts.h"
#include "protocol/revision.h"

namespace cloud::install {

// A copy of the text with every one of two characters replaced by a third.
using base::replace_chars;

}  // namespace cloud::install

namespace cloud::install {

// The installed entry script, or the first failure's text. `server` is the server the
// download came from; `target` an installed mod folder of the same namespace to replace;
// `pin` installs into the pinned copy's folder; `artifacts` are the downloaded dependencies
// the package's lock names.
base::Result<std::filesystem::path> install_package(const std::filesystem::path& mods, std::string_view server,
                                                    protocol::DownloadPackage download,
                                                    const std::optional<std::filesystem::path>& target, bool pin,
                                                    const std::vector<DependencyArtifact>& artifacts);

}  // namespace cloud::install
