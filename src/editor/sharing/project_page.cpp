/*
 * Draws one section of the project page, chosen by the number in the cloud state, below the shared
 * header. The sections edit the cloud state directly or start work through it: a reload of the
 * reports or a deletion job. Nothing is kept here between frames, so what a section shows next
 * follows from what the cloud state holds by then.
 */
#include "editor/sharing/project_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <utility>

#include "cloud/cloud_state.h"
#include "cloud/project_jobs.h"
#include "cloud/ui/project_people.h"
#include "cloud/ui/project_versions.h"
#include "cloud/ui/screen_text.h"
#include "editor/sharing/error_report_rows.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/rows.h"
#include "ui/gui/widgets.h"

namespace editor::sharing {
namespace {

constexpr float kProblemsHeight = 320;
constexpr std::string_view kNothingUploaded = "Nothing uploaded yet.";

constexpr std::array<std::pair<std::string_view, protocol::Scope>, 3> kPermissionBoxes = {{
    {"See the list of rooms", protocol::Scope::RoomsRead},
    {"Join and leave rooms as you", protocol::Scope::RoomsPlay},
    {"Create and close rooms as you", protocol::Scope::RoomsHost},
}};

std::int64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A system clock set before 1970 counts as 0, so the result is never negative.
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

void loading_spinner() {
    ::ui::gui::spinner(ImGui::GetTextLineHeight());
    ::ui::gui::AccessNode node;
    // A spinner has no text of its own, so this node gives it a name. It is attached to the last
    // item drawn, so nothing may be drawn between the spinner and describe_last_item.
    node.role = ::ui::gui::Role::Label;
    node.label = "Loading";
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node), ImGui::GetID("problems_spinner"));
}

void people(cloud::CloudState& cloud, const protocol::Project& project) {
    // A copy: a click may start a job whose event replaces the list before the loop ends.
    const std::vector<protocol::AccessEntry> entries = cloud.project_access;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The index serves as the ID, which keeps the same controls apart from one person's row to
        // the next.
        ImGui::PushID(int(i));
        cloud::ui::project_collaborators(entries[i], project.id, cloud);
        ImGui::PopID();
    }
    cloud::ui::add_collaborator_form(project.id, cloud);
}

}  // namespace

void error_reports_section(cloud::CloudState& cloud) {
    {
        // The row gets the style's own spacing, so the text and the button sit as far apart as
        // ordinary items, also when the button wraps to a second line.
        const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
        ::ui::gui::Row row(ImGui::GetID("problems_intro"), ::ui::gui::RowKind::Wrap, spacing.x, spacing.y);
        row.item([] { ::ui::gui::label("Sent automatically by players' games. You don't see who sent them."); });
        row.item([&] {
            if (::ui::gui::button("Refresh")) cloud.load_project_errors();
        });
    }
    // Unset and empty differ: unset means the answer is still awaited, as after
    // project_actions_menu resets the list, while empty means the project has no reports.
    if (!cloud.error_reports) return loading_spinner();
    if (cloud.error_reports->empty()) return ::ui::gui::label("None reported.");
    // With the automatic height below, the area is as tall as its reports up to 320, and scrolls
    // beyond that.
    ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, kProblemsHeight});
    if (ImGui::BeginChild("problems", {0, 0}, ImGuiChildFlags_AutoResizeY)) error_report_list(*cloud.error_reports, unix_now());
    // ImGui wants EndChild after every BeginChild, also when that returned false and the list was
    // skipped, so this stays outside the if.
    ImGui::EndChild();
}

void online_permissions(cloud::CloudState& cloud) {
    ::ui::gui::label("What it may do online as the player, asked once when they first play it.");
    for (const auto& [label, scope] : kPermissionBoxes) {
        // The checkbox works on a copy; the set changes only on a click, when `on` already holds
        // the new value. A scope without a box here is left in the set untouched.
        bool on = cloud.mod_permissions.contains(scope);
        if (::ui::gui::checkbox(label, on)) {
            if (on)
                cloud.mod_permissions.insert(scope);
            else
                cloud.mod_permissions.erase(scope);
        }
        cloud::ui::hover_text(protocol::wire_name(scope));
    }
}

void delete_project(cloud::CloudState& cloud, const protocol::Project& project) {
    ::ui::gui::label(
        "Withdraws every version: nobody can download or play it any more. Copies people already have stay on their "
        "devices.");
    ::ui::gui::checkbox(fmt::format("Withdraw all versions and delete {}", project.name), cloud.delete_confirm);
    // The button follows the checkbox above within the same frame, so a tick enables it at once.
    if (::ui::gui::button("Delete project", {.enabled = cloud.delete_confirm})) {
        // The page closes as the job is started, without waiting for its result, so the delete
        // button is not offered again while the job runs.
        cloud.project_section = cloud::kProjectPageClosed;
        cloud.start_job(cloud::job_delete_project(project.id));
    }
}

void project_page(cloud::CloudState& cloud, const std::filesystem::path& mods, const std::optional<protocol::Project>& project) {
    // Has to come before the cast in the switch: the closed value is not one of the sections.
    if (cloud.project_section == cloud::kProjectPageClosed) return;
    project_page_header(cloud);
    switch (cloud::ProjectSection(cloud.project_section)) {
        case cloud::ProjectSection::Versions:
            if (project)
                cloud::ui::project_versions(*project, cloud, mods);
            else
                ::ui::gui::label(kNothingUploaded);
            break;
        case cloud::ProjectSection::Problems:
            if (project)
                error_reports_section(cloud);
            else
                ::ui::gui::label(kNothingUploaded);
            break;
        case cloud::ProjectSection::People:
            // Without a project, this section and the deletion show only the header, unlike
            // Versions and Problems, which say that nothing is uploaded.
            if (project) people(cloud, *project);
            break;
        case cloud::ProjectSection::OnlinePermissions: online_permissions(cloud); break;
        case cloud::ProjectSection::PublicReleases: cloud::ui::public_releases(cloud, mods); break;
        case cloud::ProjectSection::DeleteProject:
            if (project) delete_project(cloud, *project);
            break;
    }
}

}  // namespace editor::sharing
