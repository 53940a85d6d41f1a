/*
 * Builds the script module "app", through which mods read the shell's state and ask it to act.
 * Readers copy what they need out of the World inside `with_world` and make script values from the
 * copy afterwards. Many of the writers only set a flag or store a request in the World, so their
 * return means that the wish was noted, not that it was carried out. Each function is registered
 * as open to mods or as built-in only.
 */
#include "ui/modui/app_api/app_module.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/api/native_fn.h"
#include "engine/world/app_state.h"
#include "protocol/invite.h"
#include "rune/value_helpers.h"
#include "scripting/experiences.h"
#include "scripting/trusted_namespaces.h"
#include "ui/modui/app_api/experience_rows.h"
#include "ui/modui/app_api/report_list.h"

namespace modui::app_api {
namespace {

using engine::world::Access;
using engine::world::AppFlags;
using engine::world::ExperienceMark;
using engine::world::PackageRequest;
using engine::world::World;
using engine::world::add_function;
using engine::world::with_world;
using rune::Value;

// A reader of one shell flag and its setter.
auto flag(bool AppFlags::*field) {
    // The lambda keeps a pointer to the member, not to a World, so each call reads the flag as it
    // is at that moment.
    return [field] { return with_world([&](const World& world) { return world.app_flags.*field; }); };
}
// The counterpart of `flag`: given the same member, as for `editor` and `show_editor`, one script
// function reads what the other writes.
auto set_flag(bool AppFlags::*field) {
    return [field](bool on) { with_world([&](World& world) { world.app_flags.*field = on; }); };
}
// Can only set the flag to true, so two calls before it is lowered again count as one request.
auto raise_flag(bool AppFlags::*field) {
    return [field] { with_world([&](World& world) { world.app_flags.*field = true; }); };
}

// The inner lambda returns a copy of the list, so the script strings are allocated after the World
// has been given back.
auto strings(std::vector<std::string> World::*field) {
    return [field] { return rune::try_make_strings(with_world([&](const World& world) { return world.*field; })); };
}

// Appends without looking at earlier entries: marking "a" on and then off leaves {"a", true} and
// {"a", false} in that order, so the later entry holds the latest wish.
auto mark(std::vector<ExperienceMark> World::*list) {
    return [list](std::string_view experience, bool on) {
        with_world([&](World& world) { (world.*list).push_back({std::string(experience), on}); });
    };
}

// Common path of `pin`, `update_now`, `add_version` and `remove_copy`: one list holds the
// different kinds of request in the order the scripts made them.
void request_package(PackageRequest request) {
    with_world([&](World& world) { world.package_requests.push_back(std::move(request)); });
}

// Rows are made into script objects only after the World is given back.
template <typename Row, typename MakeObject>
base::Result<Value> rows_to_value(const std::vector<Row>& rows, MakeObject make_object) {
    // TRY returns at the first row that cannot be made into an object, so a script gets either the
    // full list or an error, not a shortened list.
    std::vector<Value> objects;
    objects.reserve(rows.size());
    for (const Row& row : rows) objects.push_back(TRY(make_object(row)));
    return rune::try_make_vec(std::move(objects));
}

base::Result<Value> experiences() {
    // Only the path is copied under the World; listing the experiences and building their rows run
    // without holding it.
    const std::filesystem::path mods = with_world([](const World& world) { return world.folders.mods; });
    std::vector<Value> rows;
    for (const scripting::ExperienceInfo& info : scripting::list_experiences(mods))
        rows.push_back(TRY(local_experience_row(info, mods)));
    return rune::try_make_vec(std::move(rows));
}

// No known release gives an empty optional rather than an error. A release without notes still
// gives an object, with "" for `notes`, so scripts can read both keys without a check.
base::Result<std::optional<Value>> client_update() {
    const auto release = with_world([](const World& world) { return world.client_update; });
    if (!release) return std::nullopt;
    return TRY(rune::try_make_object({{"version", rune::make_string(release->version)},
                                             {"notes", rune::make_string(release->notes.value_or(""))}}));
}

base::Result<Value> recommend_filters() {
    // All the flags are copied in one go, so the three values returned belong to the same moment.
    const AppFlags flags = with_world([](const World& world) { return world.app_flags; });
    return rune::try_make_object({{"exclude_liked_hidden", Value::boolean(flags.exclude_liked_hidden)},
                                         {"exclude_hated_liked", Value::boolean(flags.exclude_hated_liked)},
                                         {"taste_boost", Value::boolean(flags.taste_boost)}});
}

void set_recommend_filters(bool exclude_liked_hidden, bool exclude_hated_liked, bool taste_boost) {
    // The three filters and `filters_changed` are written in one hold of the World, so a reader
    // that sees the mark also sees the full new set. The mark is raised even when the values are
    // the same as before.
    with_world([&](World& world) {
        world.app_flags.exclude_liked_hidden = exclude_liked_hidden;
        world.app_flags.exclude_hated_liked = exclude_hated_liked;
        world.app_flags.taste_boost = taste_boost;
        world.app_flags.filters_changed = true;
    });
}

// Copies the target, since the view belongs to the calling script, and queues the report; the
// label travels with it as separate text.
void report(protocol::ReportKind kind, std::string_view target, std::string label) {
    queue_report_request({ReportRequest::Report{kind, std::string(target), std::move(label)}});
}

}  // namespace

base::Result<rune::Module> register_app_module() {
    using enum Access;
    rune::Module m("app");
    add_function(m, "editor", BuiltIn, flag(&AppFlags::editor_shown));
    add_function(m, "log", BuiltIn, flag(&AppFlags::log_shown));
    add_function(m, "keyboard", BuiltIn, flag(&AppFlags::keyboard_shown));
    add_function(m, "touch_screen", Open, flag(&AppFlags::touch_screen));
    add_function(m, "show_editor", BuiltIn, set_flag(&AppFlags::editor_shown));
    add_function(m, "show_log", BuiltIn, set_flag(&AppFlags::log_shown));
    add_function(m, "show_keyboard", BuiltIn, set_flag(&AppFlags::keyboard_shown));
    add_function(m, "open_panel", BuiltIn, [](std::string_view title) {
        // The panel is looked up and opened within one hold of the World, and the outcome is
        // handed back to the script.
        return with_world([&](World& world) { return engine::world::open_built_in_panel(world, title); });
    });
    add_function(m, "experiences", BuiltIn, experiences);
    add_function(m, "experience", Open, [] { return with_world([](const World& world) { return world.experience_name; }); });
    add_function(m, "mods", BuiltIn, strings(&World::installed_mods));
    add_function(m, "show_mods", BuiltIn, raise_flag(&AppFlags::show_mods));
    add_function(m, "show_new", BuiltIn, [](bool experience) {
        // Stores the argument itself, unlike `show_mods`, which can only raise its flag; a call
        // with false is therefore written too.
        with_world([&](World& world) { world.app_flags.show_new = experience; });
    });
    add_function(m, "show_account", Open, raise_flag(&AppFlags::show_account));
    add_function(m, "show_groups", BuiltIn, raise_flag(&AppFlags::show_groups));
    add_function(m, "account", Open, [] { return with_world([](const World& world) { return world.account_name; }); });
    add_function(m, "signing_in", Open, flag(&AppFlags::signing_in));
    add_function(m, "version", Open, [] { return std::string(protocol::app_version); });
    add_function(m, "update", BuiltIn, client_update);
    add_function(m, "open_update", BuiltIn,
                 [] { return with_world([](const World& world) { return engine::world::open_client_update(world); }); });
    add_function(m, "moderator", BuiltIn, flag(&AppFlags::moderator));
    add_function(m, "recent_experiences", BuiltIn, [] {
        // The saves folder is copied out first, so the World is not held while the recent
        // experiences are gathered.
        const auto saves = with_world([](const World& world) { return world.folders.saves; });
        return rune::try_make_strings(scripting::recent_experiences(saves));
    });
    add_function(m, "recommend_experience", BuiltIn, mark(&World::recommend_requests));
    add_function(m, "staff_recommend_experience", BuiltIn, mark(&World::staff_recommend_requests));
    add_function(m, "not_interested_experience", BuiltIn, mark(&World::not_interested_requests));
    add_function(m, "recommend_filters", BuiltIn, recommend_filters);
    add_function(m, "set_recommend_filters", BuiltIn, set_recommend_filters);
    add_function(m, "public_experiences", BuiltIn, [] {
        // The argument is evaluated in full before `rows_to_value` starts, so the objects are made
        // from a copy of the rows.
        return rows_to_value(with_world([](const World& world) { return world.public_experiences; }),
                             public_experience_row);
    });
    add_function(m, "open_experience", BuiltIn, [](std::string_view name) {
        // A single slot, not a list: a second call before the request is taken replaces the first
        // name.
        with_world([&](World& world) { world.open_experience_request = std::string(name); });
    });
    add_function(m, "remote_experiences", BuiltIn, [] {
        return rows_to_value(with_world([](const World& world) { return world.remote_experiences; }),
                             remote_experience_row);
    });
    add_function(m, "download", BuiltIn, [](std::string_view project, std::string_view release) {
        with_world([&](World& world) { world.download_request.emplace(project, release); });
    });
    add_function(m, "pin", BuiltIn, [](std::string_view name, bool on) {
        request_package({PackageRequest::Pin{std::string(name), on}});
    });
    add_function(m, "update_now", BuiltIn,
                 [](std::string_view name) { request_package({PackageRequest::UpdateNow{std::string(name)}}); });
    add_function(m, "add_version", BuiltIn, [](std::string_view project, std::string_view release) {
        request_package({PackageRequest::AddVersion{std::string(project), std::string(release)}});
    });
    add_function(m, "remove_copy", BuiltIn,
                 [](std::string_view name) { request_package({PackageRequest::RemoveCopy{std::string(name)}}); });
    add_function(m, "refresh_remote", BuiltIn, raise_flag(&AppFlags::refresh_remote));
    add_function(m, "report_experience", Open, [](std::string_view target, std::string_view label) {
        report(protocol::ReportKind::Experience, target, std::string(label));
    });
    add_function(m, "report_player", Open, [](std::string_view name) {
        // The name serves as the target and, with "@" in front, as the label: "ann" is reported as
        // target "ann" with label "@ann".
        report(protocol::ReportKind::Player, name, "@" + std::string(name));
    });
    add_function(m, "report_room", Open, [](std::string_view target, std::string_view label) {
        report(protocol::ReportKind::Room, target, std::string(label));
    });
    add_function(m, "block_player", BuiltIn,
                 [](std::string_view name) { queue_report_request({ReportRequest::Block{std::string(name)}}); });
    add_function(m, "downloading", BuiltIn, flag(&AppFlags::downloading));
    add_function(m, "cloud_error", BuiltIn, [] { return with_world([](const World& world) { return world.cloud_error; }); });
    // Reading through `cloud_error` does not use the message up; it stays until this is called.
    add_function(m, "clear_cloud_error", BuiltIn, [] { with_world([](World& world) { world.cloud_error.reset(); }); });
    add_function(m, "always_on", BuiltIn, strings(&World::always_on_mods));
    add_function(m, "set_always_on", BuiltIn, [](std::string_view name, bool on) {
        // Records a wish only. `always_on` reads `always_on_mods`, which is not touched here, so
        // it does not show the change until the recorded entry has been applied.
        with_world([&](World& world) { world.always_on_changes.emplace_back(name, on); });
    });
    add_function(m, "workspace_mode", Open, scripting::workspace_mode);
    add_function(m, "trusted_namespaces", BuiltIn, [] { return rune::try_make_strings(scripting::trusted_namespaces()); });
    add_function(m, "create_experience", BuiltIn, [](std::string_view name, std::string_view title) {
        // The path is copied out so that the experience is created without holding the World; the
        // result, error included, goes straight back to the script.
        const auto mods = with_world([](const World& world) { return world.folders.mods; });
        return scripting::create_experience(mods, name, title);
    });
    // The outcome of the single registrations is not looked at above, so a refused one is caught
    // here, before the module is handed out incomplete.
    TRY_VOID(m.status());
    return m;
}

}  // namespace modui::app_api
