/*
 * Runs the account and sharing window for one frame and keeps the cloud state in step with the mod
 * being edited. The poll comes first and also runs while the window is closed. While it is open,
 * the mod is checked whenever its entry or fingerprint differs from the last one checked; then the
 * account section is drawn and, with an account, the sync panel. Once closed, the window forgets
 * the checked mod, so opening it again checks anew.
 */
#include "editor/sharing/account_sharing_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "base/files.h"
#include "cloud/cloud_state.h"
#include "cloud/mod_link.h"
#include "cloud/submit_jobs.h"
#include "cloud/ui/account_section.h"
#include "cloud/ui/controls.h"
#include "editor/sharing/sync_status_panel.h"
#include "protocol/link_file.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/widgets.h"

namespace editor::sharing {
namespace {

constexpr float kSpinnerSize = 16;
constexpr const char* kTitle = "Account & Sharing";
constexpr float kWidth = 570, kMostHeight = 640;

// As tall as what it holds needed last frame, up to its usual height: signed out it is a short
// form, not a window of mostly empty space. Its width stays the user's.
void size_to_content() {
    const ImGuiWindow* window = ImGui::FindWindowByName(kTitle);
    // A window that wasn't shown in the last frame has no fresh content size to go by.
    if (!window || !window->WasActive) return ImGui::SetNextWindowSize({kWidth, kMostHeight}, ImGuiCond_FirstUseEver);
    // Contents of 300 with a padding of 8 and a title bar of 20 give 336; contents of 700 are held
    // to 640.
    const float fit = window->ContentSizeIdeal.y + 2 * window->WindowPadding.y + window->TitleBarHeight();
    ImGui::SetNextWindowSize({window->SizeFull.x, std::min(fit, kMostHeight)});
}

// A missing, unreadable or invalid link file is no link, and says nothing.
std::optional<protocol::Installed> link_of(const cloud::publish::LocalMod& mod) {
    base::Result<protocol::Installed> link = protocol::read_link_file(cloud::mod_link_file_name(mod));
    return link ? std::optional(std::move(*link)) : std::nullopt;
}

void select_project(cloud::CloudState& cloud, const std::optional<std::string>& id) {
    // Choosing the open project again must return here, or its loaded revisions and access list
    // would be thrown away.
    if (id && cloud.open_project == id) return;
    if (!id && !cloud.open_project) return;
    cloud.open_project = id;
    cloud.project_revisions.clear();
    cloud.project_access.clear();
    // What was loaded belongs to the former project, and a delete confirmation begun there must
    // not carry over to this one.
    cloud.delete_confirm = false;
    // The reload is only flagged, since check_current_mod may go on to start a job of its own.
    cloud.reload_project_after_check = id.has_value();
}

// The project of this server that the link names, when the account lists it.
std::optional<std::string> linked_project(const cloud::CloudState& cloud, const std::optional<protocol::Installed>& link) {
    if (!link) return std::nullopt;
    const auto server = cloud.server_url();
    // A link to another server selects nothing, even if a project here has the same id.
    if (!server || link->server != server->first) return std::nullopt;
    const bool listed = std::ranges::any_of(cloud.projects, [&](const protocol::Project& p) { return p.id == link->project; });
    return listed ? std::optional(link->project) : std::nullopt;
}

// The linked release's visibility: as the project's revisions or the public list know it,
// else as the link recorded it.
protocol::Visibility linked_visibility(const cloud::CloudState& cloud, const protocol::Installed& link) {
    // Right after select_project has switched projects the revisions are empty, so the answer then
    // comes from the public list or the link.
    for (const protocol::DraftRevision& revision : cloud.project_revisions)
        if (revision.release.attribution.release_id == link.revision) return revision.release.visibility;
    for (const protocol::ModRelease& release : cloud.mods)
        if (release.attribution.release_id == link.revision) return release.visibility;
    return link.visibility;
}

void window_body(cloud::CloudState& cloud, const std::filesystem::path& saves, const std::filesystem::path& mods,
                 const std::optional<cloud::publish::LocalMod>& mod) {
    cloud::ui::account_section(cloud, saves);
    if (!cloud.status.empty() && !cloud::ui::section_shows_status(cloud)) ::ui::gui::label(cloud.status);
    if (cloud.busy()) ::ui::gui::spinner(kSpinnerSize);
    if (!cloud.account) return;
    ImGui::Separator();
    ImGui::BeginDisabled(cloud.busy());
    sync_status_panel(cloud, mods, mod);
    ImGui::EndDisabled();
}

}  // namespace

void check_current_mod(cloud::CloudState& cloud, const cloud::publish::LocalMod& mod) {
    // Returns without noting the mod, so a change made while a job runs is still found on a later
    // frame.
    if (cloud.job) return;
    const bool moved = !cloud.checked_mod || cloud.checked_mod->first != mod.entry;
    if (!moved && cloud.checked_mod->second == mod.fingerprint) return;
    // Noted before the outcome is known: the same state is checked once, whether it ends in a job
    // or in one of the returns below.
    cloud.checked_mod.emplace(mod.entry, mod.fingerprint);

    const std::optional<protocol::Installed> link = link_of(mod);
    // Only a move to another mod changes the open project; an edit to the same mod leaves the
    // user's choice alone.
    if (moved) select_project(cloud, linked_project(cloud, link));
    if (mod.has_unsaved_edits) {
        cloud.upload_state = "Modified (unsaved changes)";
        return;
    }
    if (!link) {
        cloud.upload_state = "Local";
        return;
    }
    const bool draft = linked_visibility(cloud, *link) == protocol::Visibility::Draft;
    cloud.mod_permissions = {link->permissions.begin(), link->permissions.end()};
    cloud.start_job(cloud::job_check_modified(mod, link->hash, link->name, link->version,
                                              {cloud.mod_permissions.begin(), cloud.mod_permissions.end()}, draft));
}

std::optional<std::filesystem::path> account_sharing_window(cloud::CloudState& cloud, const std::filesystem::path& saves,
                                                            const std::filesystem::path& mods,
                                                            const std::optional<cloud::publish::LocalMod>& mod) {
    cloud.poll(saves);
    if (!cloud.sharing_open) {
        cloud.checked_mod.reset();
    } else {
        cloud.load_config(saves);
        if (mod) check_current_mod(cloud, *mod);
        // Asks for another frame while a job runs, so that the poll comes round again without any
        // input.
        if (cloud.job) ::ui::gui::GuiContext::current().request_repaint_after(cloud::ui::kJobRepaintSeconds);

        const float screen_width = ImGui::GetIO().DisplaySize.x;
        ImGui::SetNextWindowPos({60, 60}, ImGuiCond_FirstUseEver);
        size_to_content();
        // On a screen 1000 wide the window may grow to 976; on one 200 wide the upper limit stays
        // at 240, never below the lower one.
        ImGui::SetNextWindowSizeConstraints({240, 0}, {std::max(240.0f, screen_width - 24), FLT_MAX});
        bool open = true;
        if (ImGui::Begin(kTitle, &open, ImGuiWindowFlags_NoSavedSettings)) {
            // Above the editor's windows, but never over a menu or list it opened itself.
            if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
                ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            window_body(cloud, saves, mods, mod);
        }
        // End is called whatever Begin returned, as ImGui requires; `open` is false by then if the
        // title bar's close button was clicked.
        ImGui::End();
        cloud.sharing_open = open;
    }
    // Empties the slot as it is read, so an installed path is handed to the caller once, with the
    // window open or closed.
    return std::exchange(cloud.installed_slot, std::nullopt);
}

}  // namespace editor::sharing
