#pragma once
// Two lists of the project page: every revision of the server project with its sharing state,
// hold and actions, and the public releases the client knows of, to report or download.
#include <filesystem>
#include <string>
#include <string_view>

#include "protocol/project.h"
#include "protocol/release.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// "on hold", "draft", "submitted (not shared)", "shared" or "groups", the first that applies.
std::string_view release_status_word(const protocol::ModRelease& release);
// "{subject} is on hold ({reason}).", then the note in curly quotes when there is one.
std::string hold_text(const protocol::HoldView& hold);

// One revision's row: version, status and uploader, the hold, "Download" and, when it has
// permissions, "Allow online".
void release_status(const protocol::ModRelease& release, std::string_view uploader, const std::filesystem::path& mods,
                    const protocol::Project& project, CloudState& cloud);
// The project's revisions in order, each with its changelog under it.
void project_versions(const protocol::Project& project, CloudState& cloud, const std::filesystem::path& mods);

// One public release: "{mod} {version}", "Report" and "Download".
void version_actions(const std::string& project_id, const std::string& release_id, std::string_view mod_id,
                     std::string_view version, CloudState& cloud, const std::filesystem::path& mods);
// Every public release that names its project.
void public_releases(CloudState& cloud, const std::filesystem::path& mods);

}  // namespace cloud::ui
