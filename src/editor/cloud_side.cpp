// The editor's cloud bookkeeping: the `app` module's requests left in the World go to the
// cloud state, and what the cloud state knows comes back into the World for the built-in
// mods, with the app events "experiences_changed" and "cloud_error".
#include <type_traits>
#include <utility>
#include <variant>

#include "base/paths.h"
#include "cloud/cover.h"
#include "cloud/mod_link.h"
#include "cloud/dialogs/online_permission.h"
#include "cloud/dialogs/report.h"
#include "cloud/dialogs/terms.h"
#include "cloud/ui/account_window.h"
#include "cloud/update_finder.h"
#include "editor/editor.h"
#include "rune/value_helpers.h"
#include "scripting/mod_link_info.h"
#include "scripting/mods.h"
#include "modui/app_api/experience_lists.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

using engine::world::ExperienceMark;
using engine::world::InstallState;
using engine::world::PackageRequest;
using engine::world::World;

constexpr std::string_view kExperiencesChanged = "experiences_changed";

void add_event(World& world, std::string_view name, rune::Value value = rune::Value()) {
    world.events.push_back({std::string(name), std::move(value), std::nullopt});
}

// signing_in holds only while a job runs and no account is there yet, so a job started with an
// account present doesn't count as signing in. Without an account status the moderator flag is
// false.
void mirror_account(const cloud::CloudState& cloud, World& world) {
    world.account_name = cloud.account_name();
    world.account_id = cloud.account_id();
    world.app_flags.signing_in = cloud.job.has_value() && !cloud.account;
    world.app_flags.moderator = cloud.account_status && cloud.account_status->moderator;
}

// Covers are fetched on their own threads with whatever the editor last published.
void publish_shared_session(const cloud::CloudState& cloud) {
    // Both branches publish: with no session the server goes out with an empty second part, which
    // takes the place of a session published before.
    if (std::optional<std::pair<std::string, std::string>> session = cloud.server_url())
        cloud::set_shared_session(session->first, std::move(session->second));
    else
        cloud::set_shared_session(cloud.server, std::nullopt);
}

// Each list is swapped for an empty one before its marks are walked, so a mark is handed to the
// cloud state once and its strings can be moved out.
void hand_over_marks(cloud::CloudState& cloud, World& world) {
    for (ExperienceMark& mark : std::exchange(world.recommend_requests, {}))
        cloud.recommend_experience(std::move(mark.experience), mark.on);
    for (ExperienceMark& mark : std::exchange(world.staff_recommend_requests, {}))
        cloud.staff_recommend(std::move(mark.experience), mark.on);
    for (ExperienceMark& mark : std::exchange(world.not_interested_requests, {}))
        cloud.mark_not_interested(std::move(mark.experience), mark.on);
}

// The filters travel in one direction per pass. With filters_changed set, the World's values go to
// the cloud state; otherwise the cloud state's values overwrite the World's. Code that changes a
// filter in the World must therefore also set filters_changed, or the next pass undoes the change.
void hand_over_filters(cloud::CloudState& cloud, World& world) {
    engine::world::AppFlags& flags = world.app_flags;
    if (std::exchange(flags.filters_changed, false)) {
        cloud.set_recommend_filters({flags.exclude_liked_hidden, flags.exclude_hated_liked, flags.taste_boost});
        return;
    }
    flags.exclude_liked_hidden = cloud.recommend_filters.exclude_liked_hidden;
    flags.exclude_hated_liked = cloud.recommend_filters.exclude_hated_liked;
    flags.taste_boost = cloud.recommend_filters.taste_boost;
}

InstallState install_state_of(cloud::sync::ProjectUpdateState state) {
    switch (state) {
        case cloud::sync::ProjectUpdateState::NotHere: return InstallState::Missing;
        case cloud::sync::ProjectUpdateState::NoUpdate: return InstallState::Current;
        case cloud::sync::ProjectUpdateState::UpdateQueued: return InstallState::Updating;
        case cloud::sync::ProjectUpdateState::ChangedLocally: return InstallState::Changed;
        case cloud::sync::ProjectUpdateState::Pinned: return InstallState::Pinned;
    }
    // Reached only by a value outside the enumerators above, which then counts as not installed.
    // The switch has no default, so a compiler can warn when a new state lacks a case.
    return InstallState::Missing;
}

// Translates the per-project update states first, because the row builder takes them as
// InstallStates. It is given the current rows too, and when it returns nothing the rows stay as
// they are and no event goes out, so mods hear "experiences_changed" from here only when new rows
// were put in place.
void publish_experience_lists(const cloud::CloudState& cloud, World& world) {
    engine::world::InstallStates states;
    states.reserve(cloud.project_updates.size());
    for (const auto& [project, state] : cloud.project_updates) states.emplace(project, install_state_of(state));
    std::optional<modui::app_api::ExperienceLists> lists = modui::app_api::rebuilt_experience_lists(
        cloud.mods, cloud.projects, states, world.public_experiences, world.remote_experiences);
    if (!lists) return;
    world.public_experiences = std::move(lists->public_rows);
    world.remote_experiences = std::move(lists->remote_rows);
    add_event(world, kExperiencesChanged);
}

// A request's name as a folder of the mods folder; none for a name that would leave it (empty,
// absolute, with "..", or cut short by a NUL).
std::optional<fs::path> copy_folder(const fs::path& mods, std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::optional<fs::path> relative = base::safe_relative_path(name);
    if (!relative) return std::nullopt;
    return mods / *relative;
}

}  // namespace

// The shorter form of update_cloud_side's start: it also remembers the saves folder, but shows no
// dialogs and leaves the World's requests where they are.
void Editor::refresh_cloud_paths(World& world) {
    saves_folder = world.folders.saves;
    cloud.poll(saves_folder);
    cloud.load_config(saves_folder);
    mirror_account(cloud, world);
}

// One pass of the exchange between World and cloud state. Polling and loading the config come
// first, so the account mirror and the rows below see what has arrived; then the World's requests
// are taken, and errors and finished installs are reported last. Request flags and slots are
// emptied as they are read, so a request isn't repeated on the next pass.
void Editor::update_cloud_side(scripting::ModRunner& runner, World& world) {
    const fs::path& saves = world.folders.saves;
    cloud.poll(saves);
    cloud.load_config(saves);
    cloud.sync_saves(saves, std::exchange(world.app_flags.save_written, false));
    // The account entry, then the dialogs in their fixed order, so the one asked first is the
    // one that shows first.
    cloud::ui::account_entry(cloud, saves);
    cloud::dialogs::mod_online_permission(cloud, saves);
    cloud::dialogs::terms_update(cloud);
    cloud::dialogs::report_actions(cloud);
    cloud::dialogs::report_dialog(cloud);
    cloud.check_client_update();
    world.client_update = cloud.newer_client;
    // Mirrored after the dialogs, so a change they make to the account state shows in the World in
    // the same pass.
    mirror_account(cloud, world);
    publish_shared_session(cloud);
    if (std::exchange(world.app_flags.refresh_remote, false)) cloud.refresh();
    hand_over_marks(cloud, world);
    hand_over_filters(cloud, world);
    // Tabs with unsaved edits differ from their files on disk, so the scan is given their paths
    // besides the folder.
    std::vector<fs::path> unsaved;
    for (const EditorTab& tab : tabs)
        if (tab.modified()) unsaved.push_back(tab.path);
    cloud.start_sync_scan(mods_dir, unsaved);
    publish_experience_lists(cloud, world);
    if (std::optional<std::pair<std::string, std::string>> download = std::exchange(world.download_request, std::nullopt))
        cloud.download_release(std::move(download->first), std::move(download->second), mods_dir);
    take_package_requests(world, runner);
    // Read after the download and package requests were handed over, so work they started in this
    // pass already shows.
    world.app_flags.downloading = cloud.busy();
    if (std::optional<std::string> error = std::exchange(cloud.error, std::nullopt)) {
        // The World gets a copy before the text is moved into the event; the other way round it
        // would store a moved-from string.
        world.cloud_error = *error;
        add_event(world, "cloud_error", rune::make_string(std::move(*error)));
    }
    finish_install(world, runner);
}

// Serves the queued requests in order, by the type each one carries. AddVersion brings a project
// and release; the others name a folder of the mods folder. Failures of a pin or an update search
// go to the status line.
void Editor::take_package_requests(World& world, scripting::ModRunner& runner) {
    for (PackageRequest& request : std::exchange(world.package_requests, {})) {
        std::visit(
            [&]<typename Request>(Request& r) {
                if constexpr (std::is_same_v<Request, PackageRequest::AddVersion>) {
                    cloud.update_installed_mod(std::move(r.project), std::move(r.release), mods_dir);
                } else {
                    const std::optional<fs::path> folder = copy_folder(mods_dir, r.name);
                    // Leaves only the lambda: a refused name is dropped without a status text, the
                    // event below is still added, and the next request follows.
                    if (!folder) return;
                    base::Status done;
                    if constexpr (std::is_same_v<Request, PackageRequest::Pin>)
                        done = cloud::rewrite_mod_link(cloud, *folder, r.on);
                    else if constexpr (std::is_same_v<Request, PackageRequest::UpdateNow>)
                        done = cloud::find_newer_version(cloud, *folder);
                    else if (scripting::read_mod_link_info(*folder))
                        trash_file(*folder, runner);
                    if (!done) set_status(done.error(), true);
                }
            },
            request.action);
        add_event(world, kExperiencesChanged);
    }
}

void Editor::finish_install(World& world, scripting::ModRunner& runner) {
    // The installer hands back the copy's entry script, which lies inside a folder mod.
    const std::optional<fs::path> installed = std::exchange(cloud.downloaded_slot, std::nullopt);
    // The slot is filled only when an install has finished, so other passes end here.
    if (!installed) return;
    // A finished install clears the stored error text; an event already queued for it stays.
    world.cloud_error.reset();
    // Drops the stamp of the mod at the installed path, of a folder mod that contains it (mods/a
    // for an entry script somewhere inside mods/a), and of each mod that isn't loaded, wherever it
    // lies. This comes before the rescan is asked for.
    for (scripting::RunningMod& mod : runner.mods)
        if (mod.path == *installed || (mod.is_folder && base::path_within(mod.path, *installed)) || !mod.loaded())
            mod.stamp.reset();
    runner.rescan_soon();
    add_event(world, kExperiencesChanged);
}

}  // namespace editor
