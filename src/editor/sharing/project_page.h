#pragma once
// The project page: the open section of the server project behind the selected mod, under its
// header. Versions, problems, people and deletion need the project; the online permissions
// and the public releases are drawn without one too.
#include <filesystem>
#include <optional>

#include "protocol/project.h"

namespace cloud {
struct CloudState;
}

namespace editor::sharing {

// Draws nothing while the page is closed.
void project_page(cloud::CloudState& cloud, const std::filesystem::path& mods, const std::optional<protocol::Project>& project);

// The project's player error reports: a spinner while they load, then the reports in a
// scrolling area.
void error_reports_section(cloud::CloudState& cloud);
// What the mod may do online, edited in the set that goes with its next upload.
void online_permissions(cloud::CloudState& cloud);
// The confirmation and the button that withdraws every version and deletes the project.
void delete_project(cloud::CloudState& cloud, const protocol::Project& project);

}  // namespace editor::sharing
