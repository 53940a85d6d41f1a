#pragma once
// The jobs that bring a revision from the server into the mods folder: a version installed
// beside the local copies, one more version added pinned, a release downloaded to try, an
// installed copy updated, and a project remixed into one of the user's own. Each downloads
// the package, fetches its locked dependencies and hands both to the installer, which
// decides the folder. The starters are members of CloudState, defined in install_jobs.cpp.
#include <filesystem>
#include <string>

#include "cloud/cloud_state.h"

namespace cloud {

// Installed with the installed entry script; never pinned, never over a local folder.
CloudJob job_install_version(std::string project_id, std::string revision_id, std::filesystem::path mods);
// Downloaded: the version in its own pinned folder.
CloudJob job_update_mod(std::string project_id, std::string revision_id, std::filesystem::path mods);
// Downloaded: a plain install, as job_install_version.
CloudJob job_download_release(std::string project_id, std::string revision_id, std::filesystem::path mods);
// Downloaded: the revision over the installed `copy`, which keeps its own pin.
CloudJob job_sync_download(std::string project_id, std::string revision_id, std::filesystem::path mods,
                           std::filesystem::path copy);
// POST the remix as `name`, GET the new project's revisions and install the first one:
// Downloaded. The new project stays on the server whatever fails after it was made.
CloudJob job_remix(std::string project_id, std::string revision_id, std::string name, std::filesystem::path mods);

inline constexpr std::string_view kRemixHasNoRevision = "the remix has no revision";

}  // namespace cloud
