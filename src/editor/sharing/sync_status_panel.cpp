/*
 * Draws the sharing panel for one frame: first the mods that are not up to date, then either the
 * current mod's package, steps and project page or, without a mod, a hint and the public releases.
 * sync_status_panel looks up the mod's project, refills the submit form when the mod's entry has
 * changed, and has track_project reload the details when the project has changed. These updates
 * come before the drawing, since the rows below read the form and the open project from the cloud
 * state.
 */
#include "editor/sharing/sync_status_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/mod_link.h"
#include "cloud/publish/versions.h"
#include "cloud/sync/sync_scan.h"
#include "editor/sharing/submit_steps.h"
#include "cloud/sync_status.h"
#include "editor/sharing/project_page.h"
#include "cloud/ui/project_versions.h"
#include "editor/sharing/project_actions_menu.h"
#include "cloud/ui/screen_text.h"
#include "editor/sync_views.h"
#include "protocol/link_file.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"

namespace editor::sharing {
namespace {

namespace fs = std::filesystem;

bool is_published(const protocol::ModRelease& release) { return release.visibility != protocol::Visibility::Draft; }

// The project's first version that somebody besides its owner can see.
const protocol::ModRelease* first_shared(const std::optional<protocol::Project>& project) {
    // The result points into the caller's project and is valid only as long as that object is.
    // Null means no project, or one whose versions are all drafts.
    if (!project) return nullptr;
    const auto shared = std::ranges::find_if(project->versions, is_published);
    return shared != project->versions.end() ? &*shared : nullptr;
}

void changed_mods(cloud::CloudState& cloud, const fs::path& mods) {
    std::vector<cloud::ChangedMod> entries;
    for (const auto& [name, status] : cloud.sync_statuses)
        if (status.kind != cloud::SyncStatus::Kind::UpToDate) entries.push_back({name, status});
    if (entries.empty()) return;
    // Only LocalAhead counts as ready, while the list holds each state except UpToDate. Three
    // entries with two of them ahead give "Submit all changed (2 ready)"; with none ahead the
    // title is "Mod sync status (3)".
    const auto ready = std::size_t(std::ranges::count(entries, cloud::SyncStatus::Kind::LocalAhead,
                                                      [](const cloud::ChangedMod& m) { return m.status.kind; }));
    const std::string title = ready > 0 ? fmt::format("Submit all changed ({} ready)", ready)
                                        : fmt::format("Mod sync status ({})", entries.size());
    if (cloud::ui::section(title)) editor::changed_mods_list(entries, ready, cloud, mods);
    ImGui::Separator();
}

void package_row(const cloud::CloudState& cloud, const cloud::publish::LocalMod& mod) {
    // Taken from the form rather than the mod's folder, so the row follows what is typed in the
    // Name step. Without a chosen name space the account's name stands in.
    cloud::ui::strong_text(fmt::format("@{}/{}", cloud.submit.name_space.value_or(cloud.account_name().value_or("")),
                                       cloud.submit.name));
    ImGui::SameLine();
    cloud::ui::weak_text(mod.has_unsaved_edits ? "unsaved changes" : cloud.upload_state);
}

void track_project(cloud::CloudState& cloud, const std::optional<protocol::Project>& project) {
    const std::optional<std::string> id = project ? std::optional(project->id) : std::nullopt;
    // Runs each frame, so it must do nothing while the id stays the same; two missing projects
    // count as the same too.
    if (id == cloud.open_project) return;
    cloud.open_project = id;
    // Emptied before the load, so the former project's revisions and access list are not shown
    // under the new one.
    cloud.project_revisions.clear();
    cloud.project_access.clear();
    if (id) cloud.load_project_details();
}

void dependencies(cloud::CloudState& cloud, const cloud::publish::LocalMod& mod) {
    if (!mod.is_folder || !fs::is_regular_file(mod.folder / "morvic.json")) return;
    if (cloud::ui::section("Dependencies")) editor::dependencies_view(mod, cloud);
}

void project_page_frame(cloud::CloudState& cloud, const fs::path& mods, const std::optional<protocol::Project>& project) {
    if (cloud.project_section == cloud::kProjectPageClosed) return;
    cloud::ui::space(8);
    modui::parts::framed_box(std::nullopt, {}, {6, 6, 6, 6}, -1, true, [&] {
        project_page(cloud, mods, project);
    });
}

}  // namespace

std::optional<protocol::Project> current_mod_project(const cloud::CloudState& cloud, const cloud::publish::LocalMod& mod) {
    if (!cloud.account) return std::nullopt;
    const base::Result<cloud::api::CloudClient> client = cloud::api::normalize_server_url(cloud.server, std::nullopt);
    // A server that does not normalise matches no link.
    std::optional<protocol::Installed> linked;
    // A missing or unreadable link is no error here: `linked` stays empty and the lookup below
    // goes on with the mod's name.
    if (client)
        if (base::Result<protocol::Installed> link = protocol::read_link_file(cloud::mod_link_file_name(mod)); link)
            linked = std::move(*link);
    const protocol::Project* project = cloud::sync::mod_project(cloud, mod.name, linked, client ? client->server : "");
    // Returned as a copy, so the caller's project does not depend on the cloud state's list
    // staying unchanged for the rest of the frame.
    return project ? std::optional(*project) : std::nullopt;
}

void refill_submit_form(cloud::CloudState& cloud, const cloud::publish::LocalMod& mod, const std::optional<protocol::Project>& project) {
    // Starting from an empty form drops the former mod's comparison, failure note and expanded
    // rows at once; only what is set below carries over.
    cloud::SubmitForm form;
    std::string name = mod.name;
    // "@ann/lamp" has its slash at 4, so the name space is the 3 characters from 1, "ann", and the
    // name is "lamp". A name without the "@" or without a slash is kept whole.
    if (const std::size_t slash = name.find('/'); name.starts_with('@') && slash != std::string::npos) {
        form.name_space = name.substr(1, slash - 1);
        name = name.substr(slash + 1);
    }
    // A listed project's own name wins. Otherwise the folder's name is lowered, because the Name
    // step refuses capitals.
    form.name = project ? project->name : base::to_lower_ascii(name);
    form.version = cloud::publish::next_version(project ? &*project : nullptr);
    if (project && project->latest && project->latest->client_version)
        form.requirement = *project->latest->client_version;
    form.entry = mod.entry;
    // "As last time": the first version somebody besides the owner could see.
    if (const protocol::ModRelease* shared = first_shared(project)) {
        form.step = cloud::SubmitStep::Files;
        form.visibility = shared->visibility;
        if (shared->license) form.license = *shared->license;
        if (shared->tags) form.tags = *shared->tags;
    }
    // The groups do not depend on the mod. They have to be moved out before the next line
    // overwrites the form that holds them.
    form.groups = std::move(cloud.submit.groups);
    cloud.submit = std::move(form);
    cloud.project_section = cloud::kProjectPageClosed;
}

void sync_status_panel(cloud::CloudState& cloud, const fs::path& mods, const std::optional<cloud::publish::LocalMod>& mod) {
    changed_mods(cloud, mods);
    if (!mod) {
        cloud::ui::text("Open a file of the mod or experience you want to submit in the editor.");
        cloud::ui::space(6);
        cloud::ui::public_releases(cloud, mods);
        return;
    }
    const std::optional<protocol::Project> project = current_mod_project(cloud, *mod);
    // Only a change of entry refills the form; doing it on each frame would wipe what the user
    // types. It has to precede the step correction below, which works on the refilled form.
    if (cloud.submit.entry != mod->entry) refill_submit_form(cloud, *mod, project);
    track_project(cloud, project);
    const bool published = first_shared(project) != nullptr;
    // A project can become shared while the form still stands on Name, which submit_step_row then
    // no longer offers; without this the panel would show a step missing from its row.
    if (published && cloud.submit.step == cloud::SubmitStep::Name) cloud.submit.step = cloud::SubmitStep::Files;

    package_row(cloud, *mod);
    // Testers get the project menu in place of the steps, so submit_steps never runs for them and
    // starts no comparison.
    if (project && project->role == protocol::ProjectRole::Tester) {
        cloud::ui::text("You test this project: download its versions from the menu.");
        project_actions_menu(cloud, true);
    } else {
        submit_step_row(cloud, published);
        ImGui::Separator();
        dependencies(cloud, *mod);
        submit_steps(cloud, mods, *mod, project, published);
    }
    project_page_frame(cloud, mods, project);
}

}  // namespace editor::sharing
