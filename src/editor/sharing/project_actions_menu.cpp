/*
 * Draws the button and popup that switch the project page's section, and starts loading the error
 * reports when the choice lands on Problems. The section is noted before the popup and compared
 * after it, so the load runs on the change and not on each frame Problems stays open.
 */
#include "editor/sharing/project_actions_menu.h"

#include <imgui.h>

#include <algorithm>

#include "cloud/cloud_state.h"
#include "editor/project_menu.h"
#include "ui/gui/widgets.h"

namespace editor::sharing {

void project_actions_menu(cloud::CloudState& cloud, bool hide) {
    const bool has_project = cloud.open_project.has_value();
    // With `hide` set this is false even for an owner.
    const bool owner = has_project && !hide && std::ranges::any_of(cloud.projects, [&](const protocol::Project& p) {
                           return p.id == *cloud.open_project && p.role == protocol::ProjectRole::Owner;
                       });
    const std::uint8_t before = cloud.project_section;
    if (::ui::gui::button(" \u25be ", {.accessible_label = std::string(more_button_label)}))
        ImGui::OpenPopup("project_actions");
    if (ImGui::BeginPopup("project_actions")) {
        // The menu edits an int; the copy is narrowed back into project_section afterwards.
        int section = cloud.project_section;
        editor::project_menu(has_project, hide, owner, cloud.account_limited(), section);
        cloud.project_section = std::uint8_t(section);
        ImGui::EndPopup();
    }
    const auto problems = std::uint8_t(cloud::ProjectSection::Problems);
    if (before != problems && cloud.project_section == problems) {
        // The list shown so far belongs to an earlier look: the page waits for the new one.
        cloud.error_reports.reset();
        cloud.load_project_errors();
    }
}

}  // namespace editor::sharing
