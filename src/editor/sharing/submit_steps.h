#pragma once
// The current mod's way to a submit: the row of its steps, the comparison with the server
// that the form keeps up to date above them, the Name step (package and name) and the Files
// step (what the upload holds against the server's latest revision). The Release step is the
// submit dialog. Everything that outlives a frame is the cloud state's submit form.
#include <filesystem>
#include <optional>

#include "cloud/cloud_state.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/local_mod.h"
#include "cloud/sync_status.h"
#include "protocol/project.h"

namespace editor::sharing {

// What a kept comparison says about the mod: its changed paths and its sync status, judged
// without a local version.
struct ComparedFiles {
    cloud::publish::FileChanges changes;
    cloud::SyncStatus status;
};
ComparedFiles compared_files(const cloud::CloudState& cloud, const cloud::ServerComparison& comparison, const cloud::publish::LocalMod& mod,
                             const std::optional<protocol::Project>& project);

// Something, even a dangling link, lies at `path`: a folder move there would replace it.
bool occupied(const std::filesystem::path& path);

// "Save your changes first." with unsaved edits, else a spinner and "Comparing with the server…".
void waiting_row(const cloud::publish::LocalMod& mod);

// The comparison does not tell about this mod's files against the project's latest release.
bool comparison_out_of_date(const cloud::CloudState& cloud, const cloud::publish::LocalMod& mod, const std::optional<protocol::Project>& project);

// "1 Name › 2 Files › 3 Release", without Name once the project is shared.
void submit_step_row(cloud::CloudState& cloud, bool published);

// The comparison kept up to date, the success note, then the shown step.
void submit_steps(cloud::CloudState& cloud, const std::filesystem::path& mods, const cloud::publish::LocalMod& mod,
                  const std::optional<protocol::Project>& project, bool published);

}  // namespace editor::sharing
