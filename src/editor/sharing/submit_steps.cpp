/*
 * Draws the submit steps of the current mod anew each frame and keeps everything that must survive
 * the frame in cloud.submit. submit_steps first checks whether the kept comparison still fits the
 * mod's fingerprint and the project's latest release, starts a new one if it may, and then draws
 * the step that form.step names. The steps talk to each other only through that form: a Next
 * button or a step label sets form.step, and the Files step asks for a new comparison by resetting
 * form.comparison, which the next frame's check notices. compared_files derives the changes and
 * the sync status from the kept lists.
 */
#include "editor/sharing/submit_steps.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <numeric>
#include <span>
#include <string_view>
#include <system_error>

#include "cloud/api/server_url.h"
#include "cloud/publish/ignore_file.h"
#include "cloud/publish/mod_sync_status.h"
#include "cloud/publish/size_text.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/file_diff_rows.h"
#include "cloud/ui/screen_text.h"
#include "editor/lent_pieces.h"
#include "editor/palette.h"
#include "editor/sharing/submit_dialog.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/widgets.h"

namespace editor::sharing {
namespace {

namespace fs = std::filesystem;

constexpr ::ui::gui::Color32 kGreen{110, 200, 120, 255}, kBlue{100, 175, 245, 255};
// Indexed by the value of SubmitStep in step_label, so the order here must follow the enum's.
constexpr std::array<std::string_view, 3> kStepLabels = {"Name", "Files", "Release"};
constexpr std::size_t kMaxNameBytes = 64;
constexpr float kFileListHeight = 320;

// Both parts must match: once an edit gives the mod another fingerprint, a failure noted for the
// old one no longer counts, and submit_steps compares by itself again.
bool names_mod(const std::optional<cloud::ComparisonKey>& key, const cloud::publish::LocalMod& mod) {
    return key && key->entry == mod.entry && key->number == mod.fingerprint;
}

// The label comes from the step's value but the number from `position`, because the numbering
// closes up when Name is left out: Files is "2 Files" for a new mod and "1 Files" for a shared
// one.
void step_label(cloud::CloudState& cloud, cloud::SubmitStep step, std::size_t position) {
    const std::string_view label = kStepLabels[std::size_t(step)];
    if (cloud::ui::selectable_label(fmt::format("{} {}", position, label), cloud.submit.step == step,
                                    fmt::format("Step {}, {}", position, label)))
        cloud.submit.step = step;
}

// Counts bytes, not characters: 64 pass and 65 fail. "my-mod_2" passes, while "My Mod" fails on
// its capitals and its space. Letters outside ASCII fail too, as none of their UTF-8 bytes lies in
// the accepted ranges.
bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

void name_step(cloud::CloudState& cloud, const fs::path& mods, const cloud::publish::LocalMod& mod) {
    cloud::SubmitForm& form = cloud.submit;
    cloud::ui::text("Players know it by its package and name. They're set until it's first submitted, then they stay.");
    ImGui::BeginDisabled(!mod.is_folder);
    editor::package_name_row(form.name_space, form.name, cloud.account_name().value_or(""), cloud.namespaces);
    ImGui::EndDisabled();
    if (!mod.is_folder) cloud::ui::weak_text("A single-file mod keeps its file's name. Put it in a folder to choose another.");

    // Each check below can only clear this flag, and Next is enabled by what is left of it, so a
    // new check belongs between here and the button.
    bool valid = true;
    if (!valid_name(form.name)) {
        cloud::ui::error_text("Names use lowercase letters, digits, - and _.");
        valid = false;
    }
    // An unset name space means the user's own account and needs no check; a set one must be among
    // the packages the account holds now.
    if (form.name_space && std::ranges::find(cloud.namespaces, *form.name_space) == cloud.namespaces.end()) {
        cloud::ui::error_text(fmt::format("@{} isn't one of your packages: claim it in Account, or choose another.",
                                *form.name_space));
        valid = false;
    }
    const fs::path target = cloud::publish::mod_folder_path(mods, form.name_space, form.name);
    // Compared only for a valid name, since the target is built from it. A folder that already is
    // the target is skipped, or the mod would find its own folder occupied.
    if (valid && mod.is_folder && target != mod.folder) {
        fs::path shown = target.lexically_relative(mods);
        // A target outside `mods` gives an empty path or one that starts with "..", and is then
        // shown whole; /g/mods/@ann/lamp under /g/mods shows as @ann/lamp. The empty test has to
        // come first, as an empty path has no first element to read.
        if (shown.empty() || *shown.begin() == "..") shown = target;
        if (occupied(target)) {
            cloud::ui::error_text(fmt::format("mods/{} is already there: choose another name.", shown.generic_string()));
            valid = false;
        } else {
            cloud::ui::weak_text(fmt::format("Its folder moves to mods/{} when you submit it.", shown.generic_string()));
        }
    }
    cloud::ui::space(4);
    if (::ui::gui::button("Next", {.enabled = valid})) form.step = cloud::SubmitStep::Files;
}

// Walks the local files and looks each one up in `paths`, so a path that has no local file, such
// as a removed one, adds nothing.
std::uint64_t size_of(const cloud::ServerComparison& comparison, std::span<const std::string> paths) {
    std::uint64_t total = 0;
    for (const protocol::RevisionFile& file : comparison.local_files)
        if (std::ranges::find(paths, file.path) != paths.end()) total += file.size;
    return total;
}

void files_summary(const cloud::ServerComparison& comparison, const cloud::publish::FileChanges& changes) {
    const std::uint64_t total = std::accumulate(comparison.local_files.begin(), comparison.local_files.end(),
                                                std::uint64_t(0),
                                                [](std::uint64_t sum, const protocol::RevisionFile& f) { return sum + f.size; });
    // Without a release there is nothing to compare against, so the whole local list counts as the
    // upload.
    if (!comparison.release)
        return cloud::ui::text(fmt::format("First upload: {} files, {}.", comparison.local_files.size(), cloud::publish::size_text(total)));
    // `release` is a pair: the version text shown here is its second part, and
    // comparison_out_of_date matches its first against the release id.
    const std::string& version = comparison.release->second;
    if (!changes.has_changes()) return cloud::ui::text(fmt::format("No changes since {}.", version));
    // Changed files count with their full local size, not the size of the difference: one edited
    // line in a 3 MB file adds 3 MB.
    const std::uint64_t upload = size_of(comparison, changes.new_) + size_of(comparison, changes.changed);
    cloud::ui::text(fmt::format("Since {}: {} new, {} changed, {} removed. Uploads {} ({} files stay as they are).", version,
                         changes.new_.size(), changes.changed.size(), changes.removed.size(), cloud::publish::size_text(upload),
                         changes.unchanged.size()));
}

// A row opens or closes; the first one opened fetches the server's texts of the revision.
void flip_file(cloud::CloudState& cloud, const std::string& path) {
    cloud::SubmitForm& form = cloud.submit;
    // erase returns how many entries it removed, so 1 means the row was open; it is now closed and
    // nothing needs fetching.
    if (form.expanded_files.erase(path) > 0) return;
    form.expanded_files.insert(path);
    cloud.load_server_texts();
}

// The left-out entries with their way back; the entry whose "Upload it again" was clicked.
std::optional<std::string> left_out_row(const cloud::ServerComparison& comparison) {
    std::optional<std::string> again;
    if (comparison.ignore_patterns.empty()) return again;
    cloud::ui::wrapping_row("publish-left-out", [&](::ui::gui::Row& row) {
        row.item([] { ::ui::gui::label("Left out:"); });
        for (const std::string& entry : comparison.ignore_patterns) {
            // The buttons in this loop share one caption; the entry as ID scope keeps ImGui from
            // taking them for the same button.
            ImGui::PushID(entry.c_str());
            row.item([&] { ::ui::gui::label(fmt::format("{} \u2715", entry)); });
            row.item([&] {
                if (cloud::ui::small_button("Upload it again", true, fmt::format("Upload {} again", entry))) again = entry;
            });
            ImGui::PopID();
        }
    });
    // The click is only reported, not carried out here, because the caller answers it by dropping
    // the comparison whose patterns the loop above walks.
    return again;
}

void files_step(cloud::CloudState& cloud, const cloud::publish::LocalMod& mod, const std::optional<protocol::Project>& project) {
    // This return also guards the dereference below: comparison_out_of_date is true whenever the
    // form holds no comparison.
    if (mod.has_unsaved_edits || comparison_out_of_date(cloud, mod, project)) return waiting_row(mod);
    cloud::SubmitForm& form = cloud.submit;
    cloud::ServerComparison& comparison = *form.comparison;
    const ComparedFiles compared = compared_files(cloud, comparison, mod, project);
    // This note and the next one only inform; Next at the end of the step stays enabled in both
    // cases.
    if (compared.status.kind == cloud::SyncStatus::Kind::ServerNewer)
        cloud::ui::colored_text(fmt::format("\u2193 Server {} is newer than your copy ({}) \u2014 update from Versions before "
                                            "submitting.",
                                            compared.status.server, compared.status.local),
                         kBlue);
    if (compared.status.kind == cloud::SyncStatus::Kind::Diverged)
        cloud::ui::colored_text(fmt::format("\u21c5 Diverged: local edited on {}, server is at {} \u2014 inspect diffs before "
                                            "submitting.",
                                            compared.status.local, compared.status.server),
                         editor::kCautionOrange);
    files_summary(comparison, compared.changes);

    cloud::ui::FileDiffList list{compared.changes,
                                 mod,
                                 form.expanded_files,
                                 form.unchanged_open,
                                 mod.is_folder,
                                 comparison.server_texts ? &*comparison.server_texts : nullptr,
                                 comparison.fetching_server_texts,
                                 form.row_diffs};
    // With the automatic height below, a short list takes only the room it needs, while one taller
    // than kFileListHeight stops there and scrolls. The width stays unlimited.
    ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, kFileListHeight});
    if (ImGui::BeginChild("publish-files", {0, 0}, ImGuiChildFlags_AutoResizeY)) cloud::ui::file_diff_list(list);
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the
    // condition.
    ImGui::EndChild();
    // Clicks in the list come back as requests and are handled once it is drawn, so the set of
    // expanded files does not change halfway through the rows.
    if (list.flip_request) flip_file(cloud, *list.flip_request);

    const std::optional<std::string> again = left_out_row(comparison);
    // A leave-out and a way back in one frame: the leave-out alone applies.
    if (list.leave_out_request || again) {
        const bool leave_out = list.leave_out_request.has_value();
        // After a successful write the kept lists no longer reflect the ignore rules, so the
        // comparison is dropped and the next frame starts another. A failed write keeps it and
        // reports the error in the status. `comparison` refers into the form, so nothing may read
        // it after the reset.
        if (const base::Status written = cloud::publish::set_ignored(mod.folder, leave_out ? *list.leave_out_request : *again, leave_out);
            written)
            form.comparison.reset();
        else
            cloud.status = written.error();
    }

    cloud::ui::space(4);
    // Dropping the comparison forces a new one even when neither the fingerprint nor the latest
    // release has changed.
    if (::ui::gui::button("Refresh")) form.comparison.reset();
    cloud::ui::hover_text("Compare again (after changing files outside the editor)");
    ImGui::SameLine();
    if (::ui::gui::button("Next")) form.step = cloud::SubmitStep::Release;
}

}  // namespace

bool occupied(const fs::path& path) {
    // symlink_status looks at the link itself, whereas a test that follows links would call a
    // dangling one absent. The error_code overload reports failures without throwing, which
    // matters in code that runs each frame.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void waiting_row(const cloud::publish::LocalMod& mod) {
    // Checked before the spinner because submit_steps starts no comparison while there are unsaved
    // edits; the spinner would announce work that is not under way.
    if (mod.has_unsaved_edits) return ::ui::gui::label("Save your changes first.");
    ::ui::gui::spinner(ImGui::GetTextLineHeight());
    ImGui::SameLine();
    ::ui::gui::label("Comparing with the server\u2026");
}

ComparedFiles compared_files(const cloud::CloudState& cloud, const cloud::ServerComparison& comparison, const cloud::publish::LocalMod& mod,
                             const std::optional<protocol::Project>& project) {
    // An address that does not normalise becomes an empty server name below. The view passed on
    // points into `client`, which therefore has to live until mod_sync_status returns.
    const base::Result<cloud::api::CloudClient> client = cloud::api::normalize_server_url(cloud.server, std::nullopt);
    cloud::publish::FileChanges changes = cloud::publish::diff_file_lists(comparison.local_files, comparison.server_files);
    cloud::SyncStatus status = mod_sync_status(mod, client ? std::string_view(client->server) : std::string_view(),
                                               project ? &*project : nullptr, changes, std::nullopt);
    // `changes` is moved out only now, after the status has been worked out from it.
    return {std::move(changes), std::move(status)};
}

bool comparison_out_of_date(const cloud::CloudState& cloud, const cloud::publish::LocalMod& mod, const std::optional<protocol::Project>& project) {
    const std::optional<cloud::ServerComparison>& comparison = cloud.submit.comparison;
    // The entry tells mods apart and the fingerprint tells states of one mod apart; a difference
    // in either makes the kept lists useless.
    if (!comparison || comparison->entry != mod.entry || comparison->number != mod.fingerprint) return true;
    const std::optional<std::string> latest =
        project && project->latest ? std::optional(project->latest->attribution.release_id) : std::nullopt;
    const std::optional<std::string> compared =
        comparison->release ? std::optional(comparison->release->first) : std::nullopt;
    // Two empty optionals are equal, so a mod without any release stays up to date against a
    // comparison made without one. A first release, or a newer one than the compared, makes them
    // differ.
    return latest != compared;
}

void submit_step_row(cloud::CloudState& cloud, bool published) {
    std::size_t position = 0;
    for (const cloud::SubmitStep step : {cloud::SubmitStep::Name, cloud::SubmitStep::Files, cloud::SubmitStep::Release}) {
        if (published && step == cloud::SubmitStep::Name) continue;
        // `position` is still 0 before the first step shown, so no separator leads the row,
        // whichever step comes first. It counts only the steps drawn.
        if (position > 0) {
            ImGui::SameLine();
            cloud::ui::mono_label("\u203a", ::ui::gui::GuiContext::current().style().text_color());
            ImGui::SameLine();
        }
        step_label(cloud, step, ++position);
    }
}

void submit_steps(cloud::CloudState& cloud, const fs::path& mods, const cloud::publish::LocalMod& mod,
                  const std::optional<protocol::Project>& project, bool published) {
    cloud::SubmitForm& form = cloud.submit;
    // Taken once, before a comparison may be started below, and handed to the Release step so that
    // both judge the same state.
    const bool out_of_date = comparison_out_of_date(cloud, mod, project);
    const bool failed = names_mod(form.failed_comparison, mod);
    // The Name step needs no comparison, and none starts during a job or over unsaved edits.
    // Without the `failed` test a comparison that fails would be started again on every frame; the
    // button below is the way out of that state.
    if (out_of_date && form.step != cloud::SubmitStep::Name && !cloud.job && !mod.has_unsaved_edits && !failed)
        cloud.compare_with_server(mod, project);
    if (failed && ::ui::gui::button("Retry comparison")) cloud.compare_with_server(mod, project);
    // The success note goes as soon as the mod differs from what was compared. A missing
    // comparison alone does not remove it, so it survives a Refresh.
    if (mod.has_unsaved_edits || (form.comparison && form.comparison->number != mod.fingerprint))
        form.last_message.reset();
    else if (form.last_message)
        cloud::ui::colored_text(fmt::format("\u2713 {}", *form.last_message), kGreen);

    switch (form.step) {
        case cloud::SubmitStep::Name: return name_step(cloud, mods, mod);
        case cloud::SubmitStep::Files: return files_step(cloud, mod, project);
        case cloud::SubmitStep::Release: return submit_dialog(cloud, mods, mod, project, published, out_of_date);
    }
}

}  // namespace editor::sharing
