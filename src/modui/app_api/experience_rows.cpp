/*
 * Turns the records of the three experience lists into script objects. The server rows take title,
 * scope and name from one mod id through `split_mod_id`, while local rows use `local_scope` and
 * add what the link file in the experience's folder says. Texts pass through small helpers that
 * copy them, so a finished object doesn't depend on its record.
 */
#include "modui/app_api/experience_rows.h"

#include "base/files.h"
#include "rune/value_helpers.h"
#include "scripting/mod_link_info.h"

namespace modui::app_api {
namespace {

using rune::Value;

Value text(std::string_view s) { return rune::make_string(std::string(s)); }

Value texts(const std::vector<std::string>& items) {
    std::vector<Value> out;
    out.reserve(items.size());
    for (const std::string& item : items) out.push_back(text(item));
    return rune::make_vec(std::move(out));
}

// u32 counts are widened without sign extension, so they are never negative.
Value count(uint32_t n) { return Value::i64(static_cast<int64_t>(n)); }

// A version whose object cannot be made is left out; the others are still listed.
Value version_rows(const std::vector<engine::world::RemoteVersion>& versions) {
    // Returns a plain `Value`, so there is no error to pass up from here: one failed version
    // shortens this list instead of failing the whole project row.
    std::vector<Value> out;
    for (const engine::world::RemoteVersion& v : versions) {
        auto row = rune::try_make_object(
            {{"release", text(v.release)}, {"version", text(v.version)}, {"draft", Value::boolean(v.draft)}});
        if (row) out.push_back(std::move(*row));
    }
    return rune::make_vec(std::move(out));
}

}  // namespace

// The parts are views into `mod_id`, which must outlive them. "@team/games/racer" gives title
// "racer", scope "@team" and the whole id as name; "team/" gives an empty title.
ModIdParts split_mod_id(std::string_view mod_id) {
    const size_t last = mod_id.rfind('/');
    const size_t first = mod_id.find('/');
    return {
        .title = last == std::string_view::npos ? mod_id : mod_id.substr(last + 1),
        .scope = mod_id.substr(0, first),
        .name = mod_id,
    };
}

// Differs from `split_mod_id` for names without a namespace: "racer" and "@team" both give an
// empty scope here, not the whole name. The result is a view into `name`.
std::string_view local_scope(std::string_view name) {
    if (!name.starts_with('@')) return {};
    const size_t slash = name.find('/', 1);
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

base::Result<Value> public_experience_row(const engine::world::PublicExperience& e) {
    const ModIdParts id = split_mod_id(e.mod_id);
    // `name` carries the full mod id, not its last part. A `published_at` of 0 stands for a
    // release whose time the server didn't give, as experience_lists.cpp fills it in.
    return rune::try_make_object({
        {"title", text(id.title)},
        {"scope", text(id.scope)},
        {"name", text(id.name)},
        {"version", text(e.version)},
        {"owner", text(e.owner)},
        {"project", text(e.project)},
        {"release", text(e.release)},
        {"state", text(engine::world::install_state_text(e.state))},
        {"published_at", Value::i64(e.published_at)},
        {"changelog", text(e.changelog)},
        {"staff_recommended", Value::boolean(e.staff_recommended)},
        {"recommendations", count(e.recommendations)},
        {"recommended_by_me", Value::boolean(e.recommended_by_me)},
        {"recommended_by_friends", texts(e.recommended_by_friends)},
        {"not_interested_by_me", Value::boolean(e.not_interested_by_me)},
        {"community_score", count(e.community_score)},
        {"open_rooms", count(e.open_rooms)},
        {"active_players", count(e.active_players)},
    });
}

base::Result<Value> remote_experience_row(const engine::world::RemoteExperience& e) {
    const ModIdParts id = split_mod_id(e.mod_id);
    return rune::try_make_object({
        {"title", text(id.title)},
        {"scope", text(id.scope)},
        {"name", text(id.name)},
        {"version", text(e.version)},
        {"draft", Value::boolean(e.draft)},
        {"owner", text(e.owner)},
        {"project", text(e.project)},
        {"release", text(e.release)},
        {"state", text(engine::world::install_state_text(e.state))},
        {"versions", version_rows(e.versions)},
    });
}

base::Result<Value> local_experience_row(const scripting::ExperienceInfo& e, const std::filesystem::path& mods_folder) {
    // Going through `u8string` makes the path read the name as UTF-8; on Windows a plain string
    // would be read in the system's code page. The "/" in "@team/racer" makes two folder levels.
    const std::filesystem::path folder = mods_folder / std::u8string(e.name.begin(), e.name.end());
    const auto link = scripting::read_mod_link_info(folder);
    // The link file's version wins when it has one: "1.2.0" there and "1.0.0" in the record gives
    // "1.2.0", and a missing link or an empty version gives "1.0.0". This is a reference into
    // `link` or `e`, so both must stay alive until the object is built.
    const std::string& version = link && !link->version.empty() ? link->version : e.version;
    return rune::try_make_object({
        {"version", text(version)},
        {"client_version", text(e.client_version)},
        {"pinned", Value::boolean(link && link->pinned)},
        {"project", text(link ? link->project : std::string())},
        {"shipped", Value::boolean(e.name.starts_with("@morvic/"))},
        {"scope", text(local_scope(e.name))},
        {"name", text(e.name)},
        {"folder", text(base::path_to_utf8(folder))},
        {"title", text(e.title)},
        {"description", text(e.description)},
        {"details", text(e.details)},
        {"image", text(e.image)},
    });
}

}  // namespace modui::app_api
