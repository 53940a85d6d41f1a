/*
 * Draws a project's revisions and the public releases, and starts the download, online-permission
 * and report actions of each row. Both list functions loop over a copy of a list in the cloud
 * state and hand one entry at a time to a row function, inside an id scope made from its index.
 * The row functions open no scope per entry themselves, so a new caller that draws several rows
 * has to do the same.
 */
#include "cloud/ui/project_versions.h"

#include <fmt/format.h>
#include <imgui.h>

#include "cloud/cli/moderate_verb.h"
#include "cloud/cloud_state.h"
#include "cloud/dialogs/report.h"
#include "cloud/install_jobs.h"
#include "cloud/project_jobs.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/rows.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr std::string_view kHoldHover =
    "Only you, your project and moderators can see it until the hold is lifted. Nothing more can be submitted to a "
    "held package or namespace.";
constexpr std::string_view kAllowOnlineHover = "Lets this version use its online permissions here for 15 minutes (testing)";

// Worded to open the sentence in hold_text: a namespace "ann" gives "Everything in @ann is on
// hold". A held release reads "This version" because its row already shows the version.
std::string hold_subject(const protocol::HoldView& hold) {
    switch (hold.scope) {
        case protocol::HoldScope::Release: return "This version";
        case protocol::HoldScope::Package: return hold.target;
        case protocol::HoldScope::Namespace: return fmt::format("Everything in @{}", hold.target);
        case protocol::HoldScope::Account: return fmt::format("Everything by @{}", hold.target);
    }
    // A scope value without a case falls back to the bare target.
    return hold.target;
}

}  // namespace

// The order of the tests decides. A held draft is "on hold", and a release with Groups visibility
// still in review is "submitted (not shared)"; it reads "groups" once in_review is false. The
// views point at literals, so they stay valid however long a caller keeps them.
std::string_view release_status_word(const protocol::ModRelease& release) {
    if (release.hold) return "on hold";
    if (release.visibility == protocol::Visibility::Draft) return "draft";
    if (release.in_review) return "submitted (not shared)";
    return release.visibility == protocol::Visibility::Groups ? "groups" : "shared";
}

std::string hold_text(const protocol::HoldView& hold) {
    // The space before the quote belongs to the note, so a hold without one ends at the full stop.
    const std::string note = hold.note ? fmt::format(" \u201c{}\u201d", *hold.note) : std::string();
    return fmt::format("{} is on hold ({}).{}", hold_subject(hold), cli::hold_reason_label(hold.reason), note);
}

void release_status(const protocol::ModRelease& release, std::string_view uploader, const std::filesystem::path& mods,
                    const protocol::Project& project, CloudState& cloud) {
    const protocol::ModAttribution& made = release.attribution;
    ::ui::gui::Row row = wrapping_row("release_status");
    row.item([&] { strong_text(made.version); });
    row.item([&] { weak_text(fmt::format("{} \u00b7 by {}", release_status_word(release), uploader)); });
    if (release.hold)
        row.item([&] {
            ::ui::gui::label(hold_text(*release.hold));
            // The hover text goes to the last item drawn, so it must directly follow the hold's
            // label.
            hover_text(kHoldHover);
        });
    row.item([&] {
        // The visible text is the same in each row, so the accessible label adds the version.
        if (::ui::gui::button("Download", {.accessible_label = fmt::format("Download {}", made.version)}))
            cloud.start_job(job_install_version(project.id, made.release_id, mods));
    });
    // "Allow online" has to stay last: this return skips whatever follows it for a version without
    // permissions.
    if (release.permissions.empty()) return;
    row.item([&] {
        if (::ui::gui::button("Allow online", {.accessible_label = fmt::format("Allow {} online", made.version)}))
            cloud.start_job(job_allow_online(made.release_id, release.permissions));
        hover_text(kAllowOnlineHover);
    });
}

void project_versions(const protocol::Project& project, CloudState& cloud, const std::filesystem::path& mods) {
    // An empty list counts as not loaded yet.
    if (cloud.project_revisions.empty()) return ::ui::gui::label("Loading\u2026");
    // A copy: a click may start a job whose event replaces the list before the loop ends.
    const std::vector<protocol::DraftRevision> revisions = cloud.project_revisions;
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        const protocol::DraftRevision& revision = revisions[i];
        // Each revision repeats the row name and the button labels; the index keeps their ids
        // apart.
        ImGui::PushID(int(i));
        release_status(revision.release, revision.uploaded_by.username, mods, project, cloud);
        if (revision.release.changelog) ::ui::gui::label(*revision.release.changelog);
        ImGui::PopID();
    }
}

// The mod and version joined here serve three uses: the row's text, the buttons' accessible labels
// and the name handed to the report dialog, so all of them agree.
void version_actions(const std::string& project_id, const std::string& release_id, std::string_view mod_id,
                     std::string_view version, CloudState& cloud, const std::filesystem::path& mods) {
    const std::string label = fmt::format("{} {}", mod_id, version);
    ::ui::gui::Row row = wrapping_row("version_actions");
    row.item([&] { ::ui::gui::label(label); });
    row.item([&] {
        if (::ui::gui::button("Report", {.accessible_label = fmt::format("Report {}", label)}))
            dialogs::open_report(cloud, {protocol::ReportKind::Experience, release_id, label});
    });
    row.item([&] {
        if (::ui::gui::button("Download", {.accessible_label = fmt::format("Download {}", label)}))
            cloud.start_job(job_install_version(project_id, release_id, mods));
    });
}

void public_releases(CloudState& cloud, const std::filesystem::path& mods) {
    if (cloud.mods.empty()) return ::ui::gui::label("None yet.");
    // Copied for the same reason as the revisions: the row gets references into a release, and a
    // click may start a job that changes cloud.mods.
    const std::vector<protocol::ModRelease> releases = cloud.mods;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const protocol::ModRelease& release = releases[i];
        // Downloading needs the project id, which is dereferenced below. The skip comes before
        // PushID, so pushes and pops stay paired; the index still counts skipped entries.
        if (!release.project_id) continue;
        ImGui::PushID(int(i));
        version_actions(*release.project_id, release.attribution.release_id, release.attribution.mod_id,
                        release.attribution.version, cloud, mods);
        ImGui::PopID();
    }
}

}  // namespace cloud::ui
