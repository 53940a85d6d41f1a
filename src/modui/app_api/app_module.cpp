/*
 * Builds the `app` script module as one table of native functions, which `register_app_module`
 * hands to the module builder. A call follows one of two paths through `with_world`: a reader
 * copies a value out of the World and turns it into a script value after the visit, and a request
 * copies its arguments in for later pick-up. Report and block requests bypass the World and go to
 * the list in report_list.h. A few functions work on the disk during the call, using folder paths
 * copied from the World first. Small helper factories make the callables for the entries that
 * differ only in the World field they touch.
 */
#include "modui/app_api/app_module.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "engine/world/api/native_fn.h"
#include "engine/world/app_state.h"
#include "protocol/invite.h"
#include "rune/value_helpers.h"
#include "scripting/experiences.h"
#include "scripting/trusted_namespaces.h"
#include "modui/app_api/experience_rows.h"
#include "modui/app_api/report_list.h"

namespace modui::app_api {
namespace {

using engine::world::api::add_functions;
using engine::world::AppFlags;
using engine::world::ExperienceMark;
using engine::world::api::native;
using engine::world::api::native_built_in;
using engine::world::api::NativeFn;
using engine::world::PackageRequest;
using engine::world::with_world;
using engine::world::World;
using rune::Value;

// A reader of one shell flag and its setter.
auto flag(bool AppFlags::*field) {
    // `field` is captured by copy because the returned lambda outlives this call. The inner lambda
    // returns a plain bool, so nothing refers to the World once the visit ends.
    return [field] { return with_world([&](const World& world) { return world.app_flags.*field; }); };
}
// The script's bool is stored as given, so the same entry both shows and hides. A matching `flag`
// on the same field, as with `editor_shown`, reads back what was stored here.
auto set_flag(bool AppFlags::*field) {
    return [field](bool on) { with_world([&](World& world) { world.app_flags.*field = on; }); };
}
// For one-way requests: a script can set the flag but has no argument to lower it, and nothing in
// this table lowers the flags raised here. Two calls before the flag is lowered count as one
// request, unlike the queued requests below.
auto raise_flag(bool AppFlags::*field) {
    return [field] { with_world([&](World& world) { world.app_flags.*field = true; }); };
}

// The inner lambda returns the list by value, so `try_make_strings` works on a copy after the
// visit. Returning a reference instead would leave it reading the World's own list outside
// `with_world`.
auto strings(std::vector<std::string> World::*field) {
    return [field] { return rune::try_make_strings(with_world([&](const World& world) { return world.*field; })); };
}

// Each call appends an entry, without looking for an earlier one with the same name. Liking
// "@team/racer" and then un-liking it leaves {"@team/racer", true} and {"@team/racer", false} in
// that order, so whoever applies the list must go from front to back to end at the script's last
// choice.
auto mark(std::vector<ExperienceMark> World::*list) {
    return [list](std::string_view experience, bool on) {
        // The name arrives as a view that is only good for the call, while the entry stays in the
        // World, hence the string of its own.
        with_world([&](World& world) { (world.*list).push_back({std::string(experience), on}); });
    };
}

// All four kinds of package request share this one list, which keeps their call order: `pin(name,
// false)` followed by `update_now(name)` is queued as exactly that sequence.
void request_package(PackageRequest request) {
    with_world([&](World& world) { world.package_requests.push_back(std::move(request)); });
}

// Rows are made into script objects only after the World is given back.
template <typename Row, typename MakeObject>
base::Result<Value> rows_to_value(const std::vector<Row>& rows, MakeObject make_object) {
    std::vector<Value> objects;
    objects.reserve(rows.size());
    // The first row that can't be made ends the walk and its error becomes the result, so a script
    // gets the full list or an error, not a shortened list.
    for (const Row& row : rows) objects.push_back(TRY(make_object(row)));
    return rune::try_make_vec(std::move(objects));
}

// Lists the folders on disk anew at each call, and `local_experience_row` reads a link file for
// each entry, so the cost grows with the number of experiences.
base::Result<Value> experiences() {
    // `std::pair` holds copies of both paths, so the disk work below runs after the visit to the
    // World and doesn't depend on its folders staying the same.
    const auto [mods, builtin] = with_world([](const World& world) {
        return std::pair(world.folders.mods, world.folders.builtin);
    });
    std::vector<Value> rows;
    for (const scripting::ExperienceInfo& info : scripting::list_experiences(mods, builtin))
        rows.push_back(TRY(local_experience_row(info, mods)));
    return rune::try_make_vec(std::move(rows));
}

// Whole, so that a person can find it from anywhere, as the app may run from another folder.
std::string whole_mods_folder() {
    const std::filesystem::path mods = with_world([](const World& world) { return world.folders.mods; });
    std::error_code error;
    // The overload with an error code reports failure instead of throwing, and the fallback below
    // then returns the folder as configured. Normalising works on the text alone and follows no
    // links on disk. With the working folder /opt/app, "../data/mods/" becomes
    // "/opt/app/../data/mods/", then "/opt/data/mods/", and the step below cuts it to
    // "/opt/data/mods".
    std::filesystem::path whole = std::filesystem::absolute(mods, error).lexically_normal();
    if (error) return base::path_to_utf8(mods);
    // Without a closing separator, so that a guide can add "/my_game" to it.
    if (whole.filename().empty() && whole.has_relative_path()) whole = whole.parent_path();
    // A bare root such as "/" also has an empty filename, but it has no relative part, so it gets
    // here uncut.
    return base::path_to_utf8(whole);
}

// Has three outcomes: no newer release gives an empty optional, a known one gives an object, and a
// failure to build that object is passed on as an error rather than shown as "no update".
base::Result<std::optional<Value>> client_update() {
    const auto release = with_world([](const World& world) { return world.client_update; });
    if (!release) return std::nullopt;
    // A release without notes still gets the `notes` key, with an empty text, so a script can read
    // both keys whenever there is an object.
    return TRY(rune::try_make_object({{"version", rune::make_string(release->version)},
                                             {"notes", rune::make_string(release->notes.value_or(""))}}));
}

base::Result<Value> recommend_filters() {
    // One visit copies all the flags, so the three filters come from the same moment. Reading them
    // in three visits could mix values from before and after a `set_recommend_filters` call.
    const AppFlags flags = with_world([](const World& world) { return world.app_flags; });
    return rune::try_make_object({{"exclude_liked_hidden", Value::boolean(flags.exclude_liked_hidden)},
                                         {"exclude_hated_liked", Value::boolean(flags.exclude_hated_liked)},
                                         {"taste_boost", Value::boolean(flags.taste_boost)}});
}

// The three parameters are all bools, so their order must match the name list in the table entry;
// a swap on either side would still compile and set the wrong filter.
void set_recommend_filters(bool exclude_liked_hidden, bool exclude_hated_liked, bool taste_boost) {
    with_world([&](World& world) {
        world.app_flags.exclude_liked_hidden = exclude_liked_hidden;
        world.app_flags.exclude_hated_liked = exclude_hated_liked;
        world.app_flags.taste_boost = taste_boost;
        // Set in the same visit as the filters, so whoever sees the flag also sees the new values.
        // It is raised even when the values are the ones already stored, so calling again with the
        // same filters still asks for a fresh list.
        world.app_flags.filters_changed = true;
    });
}

// The three report functions differ only in the kind and the label they pass. `target` is copied
// because the request outlives the script call; `label` is taken by value so that a text built by
// the caller, such as "@" plus a player's name, can be moved in.
void report(protocol::ReportKind kind, std::string_view target, std::string label) {
    queue_report_request({ReportRequest::Report{kind, std::string(target), std::move(label)}});
}

}  // namespace

// Fails as a whole: if adding the functions gives an error, that error is returned and the
// half-filled module is dropped.
base::Result<rune::Module> register_app_module() {
    // Each entry gives the script name, the parameter names, the doc text and the callable;
    // `native_built_in` entries also give the full `app::` path first. The parameter names must
    // agree with the callable's parameters in number and order. When adding an entry, keep script
    // values out of the `with_world` lambda and copy every `string_view` that is stored.
    const NativeFn functions[] = {
        native_built_in("app::editor", "editor", {}, {" True while the editor is shown."},
                        flag(&AppFlags::editor_shown)),
        native_built_in("app::log", "log", {}, {" True while the log panel is shown."}, flag(&AppFlags::log_shown)),
        native_built_in("app::keyboard", "keyboard", {}, {" True while the on-screen keyboard is shown."},
                        flag(&AppFlags::keyboard_shown)),
        native("touch_screen", {}, {" True when the app runs on a touch screen."}, flag(&AppFlags::touch_screen)),
        native_built_in("app::show_editor", "show_editor", {"on"},
                        {" Shows (true) or hides (false) the editor. Returns ()."}, set_flag(&AppFlags::editor_shown)),
        native_built_in("app::show_log", "show_log", {"on"}, {" Shows or hides the log panel. Returns ()."},
                        set_flag(&AppFlags::log_shown)),
        native_built_in("app::show_keyboard", "show_keyboard", {"on"},
                        {" Shows or hides the on-screen keyboard. Returns ()."}, set_flag(&AppFlags::keyboard_shown)),
        native_built_in("app::open_panel", "open_panel", {"title"},
                        {" Opens the built-in tool panel with this title: true when there is one."},
                        [](std::string_view title) {
                            // Done during the call rather than left as a request, because the
                            // script needs the answer whether a panel has this title. The view
                            // needs no copy here for the lookup itself.
                            return with_world(
                                [&](World& world) { return engine::world::open_built_in_panel(world, title); });
                        }),
        native_built_in("app::experiences", "experiences", {},
                        {" The experiences in the mods folder, and the built-in ones it has no copy of, one object each (name, folder, title, description, ...)."},
                        experiences),
        native("experience", {}, {" The name of the experience that is running (\"\" until one runs)."},
               [] { return with_world([](const World& world) { return world.experience_name; }); }),
        native_built_in("app::mods", "mods", {}, {" The names of the installed mods: a list of strings."},
                        strings(&World::installed_mods)),
        native_built_in("app::mods_folder", "mods_folder", {},
                        {" The mods folder in use, as a whole path: where the experiences and mods are."},
                        whole_mods_folder),
        native_built_in("app::show_mods", "show_mods", {}, {" Opens the Mods page. Returns ()."},
                        raise_flag(&AppFlags::show_mods)),
        native_built_in(
            "app::show_new", "show_new", {"experience"},
            {" Opens the dialog that makes a new experience (true) or mod (false). Returns ()."},
            [](bool experience) { with_world([&](World& world) { world.app_flags.show_new = experience; }); }),
        native("show_account", {}, {" Opens the account window (sign in, profile). Returns ()."},
               raise_flag(&AppFlags::show_account)),
        native_built_in("app::show_groups", "show_groups", {},
                        {" Opens the account window on its groups tab. Returns ()."},
                        raise_flag(&AppFlags::show_groups)),
        native("account", {}, {" The signed-in account's name, `Some(name)`, or `None`."},
               [] { return with_world([](const World& world) { return world.account_name; }); }),
        native("signing_in", {}, {" True while a sign-in is under way."}, flag(&AppFlags::signing_in)),
        native("version", {}, {" The app's version, such as \"1.4.0\"."},
               [] { return std::string(protocol::app_version); }),
        native_built_in("app::update", "update", {}, {" A newer app release, `Some(#{ version, notes })`, or `None`."},
                        client_update),
        native_built_in(
            "app::open_update", "open_update", {}, {" Opens the newer release's download page: true when it could."},
            [] { return with_world([](const World& world) { return engine::world::open_client_update(world); }); }),
        native_built_in("app::moderator", "moderator", {}, {" True when the signed-in account is a moderator."},
                        flag(&AppFlags::moderator)),
        native_built_in("app::recent_experiences", "recent_experiences", {},
                        {" The names of the experiences opened last, newest first: a list of strings."},
                        [] {
                            // Only the folder path comes from the World; the names are read afresh
                            // from the saves folder after the visit.
                            const auto saves = with_world([](const World& world) { return world.folders.saves; });
                            return rune::try_make_strings(scripting::recent_experiences(saves));
                        }),
        native_built_in("app::recommend_experience", "recommend_experience", {"experience", "on"},
                        {" Likes (true) or un-likes a published experience. Returns ()."},
                        mark(&World::recommend_requests)),
        native_built_in("app::staff_recommend_experience", "staff_recommend_experience", {"experience", "on"},
                        {" Sets or clears a moderator's recommendation of an experience. Returns ()."},
                        mark(&World::staff_recommend_requests)),
        native_built_in("app::not_interested_experience", "not_interested_experience", {"experience", "on"},
                        {" Hides (true) or shows again an experience in the recommendations. Returns ()."},
                        mark(&World::not_interested_requests)),
        native_built_in("app::recommend_filters", "recommend_filters", {},
                        {" The recommendation filters: `#{ exclude_liked_hidden, exclude_hated_liked, taste_boost }`."},
                        recommend_filters),
        native_built_in("app::set_recommend_filters", "set_recommend_filters",
                        {"exclude_liked_hidden", "exclude_hated_liked", "taste_boost"},
                        {" Sets the three recommendation filters and asks for a fresh list. Returns ()."},
                        set_recommend_filters),
        native_built_in("app::public_experiences", "public_experiences", {},
                        {" The published experiences the server recommends: a list of objects."},
                        [] {
                            // The copied list is a temporary that lives until `rows_to_value`
                            // returns, which is long enough for the reference it takes.
                            return rows_to_value(
                                with_world([](const World& world) { return world.public_experiences; }),
                                public_experience_row);
                        }),
        native_built_in("app::open_experience", "open_experience", {"name"},
                        {" Opens the experience of this name in the mods folder. Returns ()."},
                        [](std::string_view name) {
                            // There is one slot, not a queue: a second call before the request is
                            // taken replaces the first name. The name isn't checked here, so the
                            // script gets () for an unknown one too.
                            with_world([&](World& world) { world.open_experience_request = std::string(name); });
                        }),
        native_built_in("app::remote_experiences", "remote_experiences", {},
                        {" Your own projects on the server: a list of objects."},
                        [] {
                            // The copy includes each project's versions, which the row function
                            // turns into a nested list.
                            return rows_to_value(
                                with_world([](const World& world) { return world.remote_experiences; }),
                                remote_experience_row);
                        }),
        native_built_in("app::download", "download", {"project", "release"},
                        {" Downloads a release of a published project into the mods folder. Returns ()."},
                        [](std::string_view project, std::string_view release) {
                            // Only records which release is wanted, so the call returns before
                            // anything is downloaded. The project comes first and the release
                            // second; both are plain texts, so a swap would go unnoticed by the
                            // compiler.
                            with_world([&](World& world) { world.download_request.emplace(project, release); });
                        }),
        native_built_in("app::pin", "pin", {"name", "on"},
                        {" Pins (true) a downloaded copy to its version, or lets it update. Returns ()."},
                        [](std::string_view name, bool on) {
                            request_package({PackageRequest::Pin{std::string(name), on}});
                        }),
        native_built_in("app::update_now", "update_now", {"name"},
                        {" Updates a downloaded copy to its latest release. Returns ()."},
                        [](std::string_view name) { request_package({PackageRequest::UpdateNow{std::string(name)}}); }),
        native_built_in("app::add_version", "add_version", {"project", "release"},
                        {" Installs this release of an installed project over its copy. Returns ()."},
                        [](std::string_view project, std::string_view release) {
                            // Takes the project and the release, whereas pin, update and remove go
                            // by the copy's name.
                            request_package({PackageRequest::AddVersion{std::string(project), std::string(release)}});
                        }),
        native_built_in(
            "app::remove_copy", "remove_copy", {"name"},
            {" Moves a downloaded copy out of the mods folder to the trash. Returns ()."},
            [](std::string_view name) { request_package({PackageRequest::RemoveCopy{std::string(name)}}); }),
        native_built_in("app::refresh_remote", "refresh_remote", {},
                        {" Asks the server again for the lists of experiences. Returns ()."},
                        raise_flag(&AppFlags::refresh_remote)),
        native("report_experience", {"target", "label"},
               {" Opens the report dialog for an experience (`label` is what it shows). Returns ()."},
               [](std::string_view target, std::string_view label) {
                   report(protocol::ReportKind::Experience, target, std::string(label));
               }),
        native("report_player", {"name"}, {" Opens the report dialog for a player. Returns ()."},
               [](std::string_view name) { report(protocol::ReportKind::Player, name, "@" + std::string(name)); }),
        native("report_room", {"target", "label"}, {" Opens the report dialog for a room. Returns ()."},
               [](std::string_view target, std::string_view label) {
                   report(protocol::ReportKind::Room, target, std::string(label));
               }),
        native_built_in("app::block_player", "block_player", {"name"},
                        {" Blocks a player for the signed-in account. Returns ()."},
                        [](std::string_view name) { queue_report_request({ReportRequest::Block{std::string(name)}}); }),
        native_built_in("app::downloading", "downloading", {}, {" True while a download runs."},
                        flag(&AppFlags::downloading)),
        native_built_in("app::cloud_error", "cloud_error", {},
                        {" The last error from the server, `Some(text)`, or `None`."},
                        [] { return with_world([](const World& world) { return world.cloud_error; }); }),
        native_built_in("app::clear_cloud_error", "clear_cloud_error", {},
                        {" Forgets the last server error. Returns ()."},
                        [] { with_world([](World& world) { world.cloud_error.reset(); }); }),
        native_built_in("app::always_on", "always_on", {},
                        {" The mods ticked to run with every experience: a list of names."},
                        strings(&World::always_on_mods)),
        native_built_in("app::set_always_on", "set_always_on", {"name", "on"},
                        {" Ticks (true) or unticks a mod to run with every experience. Returns ()."},
                        [](std::string_view name, bool on) {
                            // Goes to a list of changes, not to `always_on_mods`, which
                            // `always_on` reads. A script that calls both in a row can therefore
                            // still get the old list until the change is applied.
                            with_world([&](World& world) { world.always_on_changes.emplace_back(name, on); });
                        }),
        native("workspace_mode", {}, {" True when the app runs in workspace mode (`MORVIC_WORKSPACE_MODE` is set)."},
               scripting::workspace_mode),
        native_built_in("app::trusted_namespaces", "trusted_namespaces", {},
                        {" The namespaces whose mods are trusted: a list of strings."},
                        [] { return rune::try_make_strings(scripting::trusted_namespaces()); }),
        native_built_in("app::create_experience", "create_experience", {"name", "title"},
                        {" Makes a new experience folder with a `morvic.md`: true when it was made."},
                        [](std::string_view name, std::string_view title) {
                            // The folder is made during the call, outside the visit to the World,
                            // so the returned bool is the actual outcome and not just word that a
                            // request was left.
                            const auto mods = with_world([](const World& world) { return world.folders.mods; });
                            return scripting::create_experience(mods, name, title);
                        }),
    };
    rune::Module m("app");
    TRY_VOID(add_functions(m, functions));
    return m;
}

}  // namespace modui::app_api
