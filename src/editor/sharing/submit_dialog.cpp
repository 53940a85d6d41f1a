/*
 * Draws the form that uploads a mod as a draft or submits it for sharing, and turns a click into
 * one submit job. Each frame starts from the comparison with the server: it decides whether there
 * is nothing to submit, an existing draft can be published as it is, or a new version is needed.
 * The rows then edit cloud.submit in place and report whether their input is usable, which
 * together enables the button. A click is handled last: it may move the mod's folder on disk
 * before the job is started, so the checks that can refuse come before the move.
 */
#include "editor/sharing/submit_dialog.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/semver.h"
#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/publish/versions.h"
#include "cloud/submit_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "editor/palette.h"
#include "editor/sharing/project_actions_menu.h"
#include "editor/sharing/submit_steps.h"
#include "sys/rename.h"
#include "ui/gui/widgets.h"

namespace editor::sharing {
namespace {

namespace fs = std::filesystem;
using protocol::Visibility;

constexpr std::size_t kMaxChangelogChars = 2000;
constexpr std::string_view kRightsStatement =
    "I made it or have the rights to everything in it, and it follows the sharing rules: no chat, no links, no adult "
    "content, no gore";
constexpr float kVersionWidth = 90, kRequirementWidth = 110, kChangelogHeight = 80;
// This table and the two below are indexed by the numeric value of violence, fear and license, so
// their order has to follow those enums.
constexpr std::array<std::string_view, 4> kViolenceNames = {"None", "Cartoon", "Fantasy", "Realistic"};
constexpr std::array<std::string_view, 3> kFearNames = {"None", "MildSpooky", "Horror"};
constexpr std::array<std::string_view, 3> kLicenceWords = {"play only", "remix with credit", "free to use"};
constexpr std::array<std::pair<cloud::VersionBump, std::string_view>, 3> kBumps = {
    {{cloud::VersionBump::Major, "Major"}, {cloud::VersionBump::Minor, "Minor"}, {cloud::VersionBump::Patch, "Patch"}}};

// Shown only as the field's hint. It is not filled in: a requirement left empty is sent as none.
std::string client_hint() { return fmt::format(">={}", protocol::app_version); }

bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::ranges::find(texts, text) != texts.end();
}

// What one frame found before drawing the rows that depend on it.
struct DialogFrame {
    // Refers to the comparison inside cloud.submit, so the frame may not outlive it or be used
    // after it is replaced.
    const cloud::ServerComparison& comparison;
    std::vector<std::string> taken;  // the project's versions as the server wrote them
    std::optional<protocol::ModRelease> republish;  // a draft published again as it is
    cloud::SyncStatus status;
};

// Version, client requirement, draft and changelog rows; whether the two texts are usable.
bool version_rows(cloud::SubmitForm& form, const std::vector<std::string>& taken) {
    const std::optional<std::string> highest = cloud::publish::latest_version_text(taken);
    // A version nobody typed moves on by itself once it is taken: with 1.2.0 and 1.3.0 on the
    // server, a form still at 1.2.0 goes to 1.3.1. A typed one stays and gets the error below
    // instead.
    if (!form.version_edited && highest && contains(taken, form.version))
        form.version = cloud::publish::bump_version(*highest, cloud::VersionBump::Patch);
    cloud::ui::wrapping_row("submit-version", [&](::ui::gui::Row& row) {
        row.item([] { ::ui::gui::label("Version"); });
        row.item([&] {
            if (cloud::ui::form_field("submit_version", "Version", form.version, {.width = kVersionWidth}).changed)
                form.version_edited = true;
        });
        for (const auto& [bump, word] : kBumps)
            row.item([&] {
                // The suggestions build on the highest version on the server, not on the one in
                // the field. Without any they start from 0.0.0 and offer 1.0.0, 0.1.0 and 0.0.1.
                const std::string version = cloud::publish::bump_version(highest.value_or("0.0.0"), bump);
                if (cloud::ui::selectable_label(fmt::format("{} {}", word, version), form.version == version)) {
                    form.version = version;
                    // A picked suggestion counts as not typed, so it may advance again by itself
                    // once that version has been uploaded.
                    form.version_edited = false;
                }
            });
        if (highest) row.item([&] { cloud::ui::weak_text(fmt::format("(now {})", *highest)); });
    });
    bool valid = true;
    // Runs after the row, so it judges what was typed or picked in this very frame. The test for a
    // taken version compares the text exactly as the server wrote it.
    if (!base::SemVer::parse(form.version)) {
        cloud::ui::error_text("Use a version like 1.2.0.");
        valid = false;
    } else if (contains(taken, form.version)) {
        cloud::ui::error_text(fmt::format("{} is taken: pick the next one.", form.version));
        valid = false;
    }

    cloud::ui::wrapping_row("submit-client", [&](::ui::gui::Row& row) {
        row.item([] { ::ui::gui::label("Client version"); });
        row.item([&] {
            const std::string hint = client_hint();
            cloud::ui::form_field("submit_client", "Client version", form.requirement,
                                  {.width = kRequirementWidth, .hint = hint});
        });
        row.item([] { cloud::ui::weak_text(fmt::format("(this app is {})", protocol::app_version)); });
    });
    const std::string_view requirement = base::trim_unicode(form.requirement);
    // An empty or blank requirement is valid; submit sends it as none through trimmed_or_none.
    if (!requirement.empty() && !base::VersionReq::parse(requirement)) {
        cloud::ui::error_text("Use a version requirement like >=0.1.0 or ^0.1.0.");
        valid = false;
    }

    ::ui::gui::checkbox("Draft: only you and people with access see it", form.draft);
    ::ui::gui::label("What changed (optional)");
    cloud::ui::form_field("submit_changelog", "What changed (optional)", form.changelog,
                          {.hint = "Faster CPU, a new board, fixed the bear-off\u2026",
                           .max_chars = kMaxChangelogChars,
                           .lines_height = kChangelogHeight});
    return valid;
}

std::string tags_text(const protocol::ContentTags& tags) {
    std::vector<std::string> parts;
    if (tags.violence != protocol::Violence::None)
        parts.push_back(fmt::format("{} violence", kViolenceNames[std::size_t(tags.violence)]));
    if (tags.fear != protocol::Fear::None) parts.emplace_back(kFearNames[std::size_t(tags.fear)]);
    if (tags.competitive) parts.emplace_back("competitive");
    if (tags.mild_language) parts.emplace_back("mild language");
    if (tags.simulated_gambling) parts.emplace_back("cards or dice");
    // Fantasy violence with competitive set gives "Fantasy violence, competitive". Tags at None or
    // false are left out, and with all of them so the text is "no content tags".
    return parts.empty() ? "no content tags" : fmt::format("{}", fmt::join(parts, ", "));
}

void full_settings(cloud::CloudState& cloud) {
    cloud::SubmitForm& form = cloud.submit;
    if (::ui::gui::radio_button("Submit to share with everyone", form.visibility == Visibility::Public))
        form.visibility = Visibility::Public;
    if (::ui::gui::radio_button("Share with my groups", form.visibility == Visibility::Groups))
        form.visibility = Visibility::Groups;
    // Switching to everyone hides the list but leaves form.groups as it is, so the ticks are back
    // when groups are chosen again.
    if (form.visibility == Visibility::Groups) {
        if (cloud.groups.empty()) ::ui::gui::label("No groups yet (make one in Account).");
        cloud::ui::wrapping_row("submit-groups", [&](::ui::gui::Row& row) {
            for (const protocol::GroupView& group : cloud.groups)
                row.item([&] {
                    ImGui::PushID(group.id.c_str());
                    // Looked up before the checkbox because the erase below needs the position.
                    // That branch runs only when the box was ticked, so `chosen` is then a real
                    // element, and nothing changes the vector in between.
                    const auto chosen = std::ranges::find(form.groups, group.id);
                    bool checked = chosen != form.groups.end();
                    if (::ui::gui::checkbox(group.name, checked)) {
                        if (checked)
                            form.groups.push_back(group.id);
                        else
                            form.groups.erase(chosen);
                    }
                    ImGui::PopID();
                });
        });
    }
    ::ui::gui::label("Others may");
    constexpr std::array<std::pair<protocol::License, std::string_view>, 3> licences = {
        {{protocol::License::PlayOnly, "play it"},
         {protocol::License::RemixWithCredit, "remix it, crediting you"},
         {protocol::License::FreeToUse, "use it freely"}}};
    for (const auto& [licence, label] : licences)
        if (::ui::gui::radio_button(label, form.license == licence)) form.license = licence;
    ::ui::gui::label("Violence");
    ImGui::SameLine();
    cloud::ui::drop_down("##tag_violence", std::string(kViolenceNames[std::size_t(form.tags.violence)]), true,
                  [&] { cloud::ui::tag_violence_choices(form.tags.violence); });
    ImGui::SameLine();
    ::ui::gui::label("Scary");
    ImGui::SameLine();
    cloud::ui::drop_down("##tag_fear", std::string(kFearNames[std::size_t(form.tags.fear)]), true,
                  [&] { cloud::ui::tag_fear_choices(form.tags.fear); });
    ::ui::gui::checkbox("Competitive", form.tags.competitive);
    ::ui::gui::checkbox("Mild language in names or text", form.tags.mild_language);
    ::ui::gui::checkbox("Cards or dice, nothing real at stake", form.tags.simulated_gambling);
}

// Who it is for, on which terms, and the rights statement: whether they let it go.
bool sharing_rows(cloud::CloudState& cloud, bool published) {
    cloud::SubmitForm& form = cloud.submit;
    // Once published, the earlier answers are summed up in one line, such as "As last time: to
    // everyone, play only, no content tags.", until "Change" opens the full settings. A first
    // submission always shows them in full.
    if (published && !form.settings_open) {
        const std::string who =
            form.visibility == Visibility::Public ? "everyone" : fmt::format("{} group(s)", form.groups.size());
        cloud::ui::text(fmt::format("As last time: to {}, {}, {}.", who, kLicenceWords[std::size_t(form.license)],
                                    tags_text(form.tags)));
        if (::ui::gui::button("Change", {.accessible_label = "Change who it's for, the license and the content answers"}))
            form.settings_open = true;
    } else {
        full_settings(cloud);
    }
    // The statement is too long for one line of the panel: it wraps beside its box.
    ::ui::gui::checkbox("##submit_rights", form.rights, true, kRightsStatement);
    ImGui::SameLine();
    // The group makes the wrapped statement a single item, so all its lines stay to the right of
    // the box.
    ImGui::BeginGroup();
    cloud::ui::text(kRightsStatement);
    ImGui::EndGroup();
    if (form.visibility == Visibility::Public)
        cloud::ui::weak_text("Submitting asks for it to be shared with everyone. It doesn't mean it will be: a moderator may "
                             "approve it, send it back, or never look at it, and there's no timeline.");
    // Sharing with groups needs at least one group chosen; sharing with everyone needs only the
    // rights statement.
    return form.rights && (form.visibility == Visibility::Public || !form.groups.empty());
}

std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view trimmed = base::trim_unicode(text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// The name of whoever submits for a limited account, as the button shows it.
std::optional<std::string> guardian(const cloud::CloudState& cloud) {
    if (!cloud.account_limited()) return std::nullopt;
    // Reads account_status without testing it, which relies on account_limited() being true only
    // while a status is there.
    return cloud.account_status->guardian.value_or("your guardian");
}

// A never-shared folder mod goes to its package's folder first; the mod as it is after that,
// or none when it could not move (the status says why).
std::optional<cloud::publish::LocalMod> move_to_package_folder(cloud::CloudState& cloud, const fs::path& mods, const cloud::publish::LocalMod& mod,
                                                               const std::optional<protocol::Project>& project) {
    // No project, a project without versions and one with nothing but drafts all count as never
    // shared. A single version with another visibility keeps the folder where it is.
    const bool never_shared = !project || std::ranges::all_of(project->versions, [](const protocol::ModRelease& r) {
                                  return r.visibility == Visibility::Draft;
                              });
    cloud::SubmitForm& form = cloud.submit;
    const fs::path target = cloud::publish::mod_folder_path(mods, form.name_space, form.name);
    // A single-file mod, one already shared and one already in its place go on unchanged, with
    // nothing touched on disk.
    if (!mod.is_folder || !never_shared || target == mod.folder) return mod;
    const std::string there = fmt::format("{} is already there", target.string());
    // Looked at before any directory is created, so a taken name leaves the disk as it was.
    if (occupied(target)) {
        cloud.status = there;
        return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // The rename is tried only if the parent directories could be made; otherwise their error
    // becomes the status. It does not replace an existing target, which covers a folder that
    // appears after the check above.
    base::Status moved = error ? base::Status(base::fail(error.message())) : sys::rename_no_replace(mod.folder, target);
    if (!moved) {
        // Something may have appeared at the target since it was looked at.
        cloud.status = occupied(target) ? there : fmt::format("Couldn't move the folder: {}", moved.error());
        return std::nullopt;
    }
    // Keeps the entry's place inside the folder: old/src/main.rn in old becomes src/main.rn below
    // the target. A path that is empty or starts with ".." lies outside the folder, and the entry
    // then falls back to mod.rn in the target.
    const fs::path inside = mod.entry.lexically_relative(mod.folder);
    const bool entry_inside = !inside.empty() && *inside.begin() != "..";
    cloud::publish::LocalMod after = mod;
    after.name = form.name_space ? fmt::format("@{}/{}", *form.name_space, form.name) : form.name;
    after.folder = target;
    after.entry = target / (entry_inside ? inside : fs::path("mod.rn"));
    // The form and the last check remember the mod by its entry path. Both have to follow the
    // move, or they would still point to a path that is gone.
    form.entry = after.entry;
    if (cloud.checked_mod) cloud.checked_mod->first = after.entry;
    // The changes went into the copy, so `mod` still has the old name and folder to record beside
    // the new ones.
    cloud.finished_move = cloud::ModFolderMove{mod.name, after.name, mod.folder, target};
    return after;
}

void submit(cloud::CloudState& cloud, const fs::path& mods, const cloud::publish::LocalMod& mod, const std::optional<protocol::Project>& project,
            const DialogFrame& frame, bool draft_upload) {
    // Without a place to run or wait, the click does nothing: nothing may move either.
    if (cloud.job && (!cloud.job_is_background || cloud.queued_job)) return;
    // Checked before the move, so an unusable server address is reported while the folder is still
    // in place. Only the error is used here; the client itself is dropped.
    if (const base::Result<cloud::api::CloudClient> client = cloud::api::normalize_server_url(cloud.server, cloud.token); !client) {
        cloud.status = client.error();
        return;
    }
    // From here on the request must use the returned mod: after a move, the paths in `mod` no
    // longer exist.
    std::optional<cloud::publish::LocalMod> moved = move_to_package_folder(cloud, mods, mod, project);
    if (!moved) return;
    const cloud::SubmitForm& form = cloud.submit;
    std::optional<protocol::PublishSettings> settings;
    // A draft upload carries no sharing settings at all; otherwise the same settings go into both
    // `share` and `publish`.
    if (!draft_upload) settings = protocol::PublishSettings{form.visibility, form.groups, form.license, form.tags, true, true};
    // When a draft is published again, its release goes along and its own version is used,
    // whatever the form's version field holds. The comparison's files and release, if there is
    // one, tell the job which server state this upload was based on.
    cloud::SubmitRequest request{
        .release = frame.republish,
        .project = project,
        .name = form.name,
        .mod = std::move(*moved),
        .version = frame.republish ? frame.republish->attribution.version : form.version,
        .permissions = {cloud.mod_permissions.begin(), cloud.mod_permissions.end()},
        .base_files = frame.comparison.server_files,
        .share = settings,
        .target = {guardian(cloud), !draft_upload, form.visibility == Visibility::Groups},
        .client_version = trimmed_or_none(form.requirement),
        .base = frame.comparison.release ? std::optional(frame.comparison.release->first) : std::nullopt,
        .changelog = trimmed_or_none(form.changelog),
        .publish = settings,
    };
    cloud.start_job(job_submit(std::move(request)));
}

std::string button_text(const cloud::CloudState& cloud, std::string_view version, bool draft_upload) {
    // The order matters: a draft is uploaded without asking anyone, so it comes before the
    // guardian, and a limited account sees "Ask @..." even when it shares with groups.
    if (draft_upload) return fmt::format("Upload draft {}", version);
    if (const std::optional<std::string> name = guardian(cloud)) return fmt::format("Ask @{} to submit {}", *name, version);
    if (cloud.submit.visibility == Visibility::Groups) return fmt::format("Share {} with my groups", version);
    return fmt::format("Submit {}", version);
}

}  // namespace

void submit_dialog(cloud::CloudState& cloud, const fs::path& mods, const cloud::publish::LocalMod& mod,
                   const std::optional<protocol::Project>& project, bool published, bool out_of_date) {
    cloud::SubmitForm& form = cloud.submit;
    // Without a current comparison none of the decisions below can be made, so only the waiting
    // row is drawn.
    if (out_of_date || !form.comparison) return waiting_row(mod);
    const ComparedFiles compared = compared_files(cloud, *form.comparison, mod, project);
    DialogFrame frame{*form.comparison, {}, std::nullopt, compared.status};
    if (project)
        for (const protocol::ModRelease& release : project->versions) frame.taken.push_back(release.attribution.version);

    // Points into `project`, which the caller keeps alive for the whole call; null when there is
    // no project or no latest release.
    const protocol::ModRelease* latest = project && project->latest ? &*project->latest : nullptr;
    if (latest && !compared.changes.has_changes()) {
        // Without a namespace in the form, the account's own name stands in, so the id can be
        // compared with the release's full "@name/mod" form.
        const std::string mod_id =
            fmt::format("@{}/{}", form.name_space.value_or(cloud.account_name().value_or("")), form.name);
        std::vector<protocol::Scope> permissions = latest->permissions;
        // equal() compares position by position, so the copy is sorted to match the ascending
        // order in which mod_permissions is expected to run.
        std::ranges::sort(permissions);
        const bool unchanged = latest->attribution.mod_id == mod_id &&
                               std::ranges::equal(permissions, cloud.mod_permissions);
        // Same files, id and permissions, already submitted: the button is only shown disabled,
        // but the menu is still drawn so the project page stays within reach.
        if (unchanged && latest->visibility != Visibility::Draft) {
            cloud::ui::text(fmt::format("{} is submitted, and nothing has changed since.", latest->attribution.version));
            cloud::ui::space(6);
            ::ui::gui::button("Nothing to submit", {.enabled = false});
            ImGui::SameLine();
            project_actions_menu(cloud, false);
            return;
        }
        // The same match on a draft lets that release be published without a new version. A
        // changed id or permission set leaves this unset, and a new version is asked for even
        // though the files are equal.
        if (unchanged) frame.republish = *latest;
    }

    bool valid = true;
    if (frame.republish)
        cloud::ui::text(fmt::format("No changes since {} (a draft): submit it as it is.", frame.republish->attribution.version));
    else
        valid = version_rows(form, frame.taken);
    // The draft box does not count for a republished draft: version_rows, which draws it, is
    // skipped, and the point is to submit that draft.
    const bool draft_upload = form.draft && !frame.republish;
    // For a draft upload sharing_rows is not called, so neither the sharing settings nor the
    // rights statement is shown or required.
    const bool ready = draft_upload || sharing_rows(cloud, published);
    if (mod.has_unsaved_edits) ::ui::gui::label("Save your changes first.");
    const bool newer = frame.status.kind == cloud::SyncStatus::Kind::ServerNewer || frame.status.kind == cloud::SyncStatus::Kind::Diverged;
    // Publishing an existing draft sends no newer files over the server's, so only a new upload
    // needs the overwrite box when the server is newer or both sides changed.
    const bool guard = newer && !frame.republish;
    if (guard) {
        cloud::ui::colored_text(fmt::format("\u26a0 {} \u2014 submitting will replace the newer server revision.",
                                     cloud::sync_status_text(frame.status)),
                         editor::kCautionOrange);
        ::ui::gui::checkbox("Overwrite newer server version anyway", form.overwrite);
    }
    const std::string version = frame.republish ? frame.republish->attribution.version : form.version;
    // Every reason to hold back is gathered here; submit itself looks again only at the job slots
    // and the server address.
    const bool enabled =
        (!guard || form.overwrite) && !mod.has_unsaved_edits && valid && ready && cloud.can_start_job();
    cloud::ui::space(6);
    const bool clicked = ::ui::gui::button(button_text(cloud, version, draft_upload), {.enabled = enabled});
    ImGui::SameLine();
    project_actions_menu(cloud, false);
    // Handled after the menu and all rows are drawn, since submit may change the form's entry, the
    // status and the running job.
    if (clicked) submit(cloud, mods, mod, project, frame, draft_upload);
}

}  // namespace editor::sharing
