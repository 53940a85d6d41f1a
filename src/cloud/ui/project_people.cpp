/*
 * Shows who has access to a project and turns "Remove" and "Add" clicks into jobs for the given
 * project id. The name being typed and the chosen role live in the cloud state, so they last from
 * frame to frame and every call of the form shares them.
 */
#include "cloud/ui/project_people.h"

#include <fmt/format.h>
#include <imgui.h>

#include "cloud/cloud_state.h"
#include "cloud/project_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "protocol/enums.h"
#include "ui/gui/rows.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kUsernameWidth = 140;

}  // namespace

// small_button makes its id from "Remove" alone, so a caller that draws several entries must give
// each its own id scope.
void project_collaborators(const protocol::AccessEntry& entry, const std::string& project_id, CloudState& cloud) {
    const std::string& username = entry.account.username;
    ::ui::gui::label(fmt::format("{} \u00b7 {}", username, protocol::display_name(entry.role)));
    ImGui::SameLine();
    if (small_button("Remove", true, fmt::format("Remove @{}", username)))
        cloud.start_job(job_remove_collaborator(project_id, username));
}

void add_collaborator_form(const std::string& project_id, CloudState& cloud) {
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ::ui::gui::Row row(ImGui::GetID("add_collaborator"), ::ui::gui::RowKind::Wrap, spacing.x, spacing.y);
    row.item([&] { form_field("collaborator_username", "", cloud.collaborator_username, {.width = kUsernameWidth, .hint = "username"}); });
    // The cloud state holds the role as a number. It becomes an enum here and is written back when
    // a choice is made; "Add" reads this same local.
    auto role = protocol::ProjectRole(cloud.collaborator_role);
    row.item([&] {
        drop_down("##access-role", std::string(protocol::display_name(role)), true, [&] {
            if (access_role_choices(role)) cloud.collaborator_role = std::uint8_t(role);
        });
    });
    row.item([&] {
        if (::ui::gui::button("Add")) cloud.start_job(job_add_collaborator(project_id, cloud.collaborator_username, role));
    });
}

}  // namespace cloud::ui
