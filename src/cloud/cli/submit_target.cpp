/*
 * Works out a mod's identity from where its folder lies and picks the matching project from a list
 * already fetched. find_submit_target() sets the namespace, mod id, link and project name first,
 * because find_project() reads them all; batch_skips() then judges the result under `--all`. The
 * project comes back as a pointer into the caller's list, so the target must not outlive it.
 */
#include "cloud/cli/submit_target.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/file_status.h"
#include "base/text.h"
#include "cloud/mod_link.h"
#include "protocol/package_limits.h"
#include "scripting/linked_entry.h"

namespace cloud::cli {
namespace fs = std::filesystem;
namespace {

// The link's entry, else "mod.rn", else the script named after the folder.
base::Result<fs::path> entry_script(const fs::path& folder, const std::string& name) {
    if (std::optional<fs::path> linked = scripting::linked_entry_file(folder)) return *linked;
    if (fs::path main = folder / "mod.rn"; base::is_regular_file(main)) return main;
    if (fs::path named = folder / (name + ".rn"); base::is_regular_file(named)) return named;
    return base::fail(fmt::format("{}: no mod.rn or {}.rn found", folder.string(), name));
}

// The linked project on this server, else the first of that name the account may upload to
// that is not another package's (a mod without a namespace takes any of them).
const protocol::Project* find_project(const SubmitTarget& target, std::string_view server_url,
                                      std::span<const protocol::Project> projects) {
    // A link to another server, or to a project missing from the list, falls through to the search
    // by name.
    if (target.link && target.link->server == server_url) {
        const auto linked = std::ranges::find(projects, target.link->project, &protocol::Project::id);
        if (linked != projects.end()) return &*linked;
    }
    const auto named = std::ranges::find_if(projects, [&](const protocol::Project& project) {
        // For "@studio/racer" a project "racer" whose latest release belongs to "@other/racer" is
        // passed over; one with no release yet is taken.
        return project.name == target.project_name && project.role != protocol::ProjectRole::Tester &&
               (!project.latest || project.latest->attribution.mod_id == target.mod.name || !target.namespace_);
    });
    return named == projects.end() ? nullptr : &*named;
}

// What `--all` leaves alone: projects it may only test, and new projects it could not make.
bool batch_skips(const SubmitTarget& target, const std::optional<std::vector<std::string>>& namespaces) {
    // Only a linked project can be a tester's here, since the search by name leaves those out.
    if (target.project) return target.project->role == protocol::ProjectRole::Tester;
    // A link without its project would otherwise lead to a second, new project.
    if (target.link) return true;
    // Missing namespaces count as not the account's; a mod outside a namespace goes on to a new
    // project.
    return target.namespace_ && (!namespaces || std::ranges::find(*namespaces, *target.namespace_) == namespaces->end());
}

}  // namespace

bool is_valid_project_name(std::string_view name) {
    // Plain ranges keep the test free of the locale and refuse every non-ASCII byte:
    // "road-racer_2" passes, "Racer" does not.
    return !name.empty() && name.size() <= protocol::limits::project_name_bytes && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

base::Result<std::optional<SubmitTarget>> find_submit_target(const fs::path& folder,
                                                             const std::optional<std::string>& name_option,
                                                             std::string_view server_url,
                                                             std::span<const protocol::Project> projects,
                                                             const std::optional<std::vector<std::string>>& namespaces,
                                                             bool in_batch) {
    std::error_code ec;
    // Resolved first so that "." and symbolic links yield the real folder's name, from which the
    // mod id is made: "." inside mods/@studio/racer gives "@studio/racer".
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec) return base::fail(fmt::format("{}: {}", folder.string(), ec.message()));
    if (!fs::is_directory(canonical, ec)) return base::fail(fmt::format("{}: expected a mod folder", canonical.string()));
    const std::string name = canonical.filename().native();
    if (name.empty() || !base::is_valid_utf8(name)) return base::fail("invalid mod folder name");

    // Found before the record is built: a return from within its braces would leave the members
    // already made there undestroyed.
    fs::path entry = TRY(entry_script(canonical, name));
    SubmitTarget target;
    if (const std::string parent = canonical.parent_path().filename().native(); parent.starts_with('@'))
        target.namespace_ = parent.substr(1);
    target.mod = {.name = target.namespace_ ? fmt::format("@{}/{}", *target.namespace_, name) : name,
                  .folder = canonical,
                  .entry = std::move(entry),
                  .is_folder = true};
    target.link = read_mod_link(canonical);
    // `--name` beats the link's name, and that beats the folder's, so a linked mod keeps its
    // project name when its folder is renamed.
    target.project_name = name_option ? *name_option : target.link ? target.link->name : name;
    if (!is_valid_project_name(target.project_name)) {
        if (in_batch) return std::nullopt;
        return base::fail(fmt::format("invalid project name '{}'", target.project_name));
    }
    target.project = find_project(target, server_url, projects);
    if (in_batch && batch_skips(target, namespaces)) return std::nullopt;
    return target;
}

}  // namespace cloud::cli
