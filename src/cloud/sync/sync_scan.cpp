/*
 * Compares the mods folder with the cached server lists and refills the results in the cloud
 * state. A scan normalises the server address, checks each listed project for a release to
 * download, queues folders with a lock file for the dependency step, and finally, for a signed-in
 * account, gives the mods a sync status. Updates start from the server's lists and look for a
 * folder; statuses start from the folders and look for a project. Both share one context, whose
 * hash memo decides whether a linked copy has edits.
 */
#include "cloud/sync/sync_scan.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "base/file_status.h"
#include "base/paths.h"
#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/local_dependencies.h"
#include "cloud/mod_link.h"
#include "cloud/publish/versions.h"
#include "protocol/invite.h"
#include "protocol/names.h"
#include "scripting/linked_entry.h"

namespace cloud::sync {
namespace fs = std::filesystem;

namespace {

// A folder of the mods folder that may hold a mod, with the name the publishing side knows it by.
struct ModFolder {
    fs::path folder;
    std::string name;                      // "game", or "@acme/game" inside a namespace folder
    std::optional<std::string> namespace_;  // "acme" inside "@acme"
};

// An error counts as no folder, so a dangling link or an unreadable path is passed over instead of
// throwing.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The folders of `parent` (links followed) whose names do not start with ".", sorted by name so
// a scan's queues come out the same every time; an unlistable folder has none.
std::vector<std::string> visible_folders(const fs::path& parent) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(parent, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with('.') && is_folder(it->path())) names.push_back(std::move(name));
    }
    std::ranges::sort(names);
    return names;
}

// A folder starting with "@" is a namespace and not itself a mod: "mods/@acme/game" yields the
// name "@acme/game" with namespace "acme", while "mods/game" yields "game" with none. Only one
// level below a namespace is looked at.
std::vector<ModFolder> mod_folders(const fs::path& mods) {
    std::vector<ModFolder> found;
    for (const std::string& name : visible_folders(mods)) {
        if (!name.starts_with('@')) {
            found.push_back({mods / name, name, std::nullopt});
            continue;
        }
        const std::string namespace_ = name.substr(1);
        for (const std::string& inner : visible_folders(mods / name))
            found.push_back({mods / name / inner, "@" + namespace_ + "/" + inner, namespace_});
    }
    return found;
}

// True when at least one file with unsaved text lies inside the folder. Text still in the editor
// is not on disk, so the package hash cannot see it and callers must ask this as well.
bool has_unsaved(std::span<const fs::path> unsaved, const fs::path& folder) {
    return std::ranges::any_of(unsaved, [&](const fs::path& path) { return base::path_within(folder, path); });
}

bool supports_app(const protocol::ModRelease& release) {
    return release.supports_client_version(protocol::app_version);
}

// The package's folder below the mods folder: only a package name of the form "@ns/name" with
// both parts valid names forms one, so the server's text never steers where files go.
struct PackageFolder {
    fs::path folder;
    std::string namespace_;
};

// Splits at the first slash: "@acme/game" gives the folder "mods/@acme/game" and the namespace
// "acme". A name without "@" or without a slash gives none.
std::optional<PackageFolder> package_folder(const fs::path& mods, std::string_view package) {
    if (!package.starts_with('@')) return std::nullopt;
    const std::string_view rest = package.substr(1);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view namespace_ = rest.substr(0, slash), name = rest.substr(slash + 1);
    if (!protocol::is_valid_name(namespace_) || !protocol::is_valid_name(name)) return std::nullopt;
    return PackageFolder{mods / ("@" + std::string(namespace_)) / std::string(name), std::string(namespace_)};
}

// The queue is emptied first because check_project_update only appends; a scan that kept old
// entries would queue the same download twice.
void check_updates(CloudState& state, const UpdateCheckContext& context) {
    state.project_updates.clear();
    state.pending_downloads.clear();
    for (const protocol::Project& project : state.projects) {
        // The first release in list order that this app version can run, else the latest. An
        // unsupported latest still gets a state such as NotHere, but check_project_update never
        // queues it.
        const auto supported = std::ranges::find_if(project.versions, supports_app);
        const protocol::ModRelease* release = supported != project.versions.end() ? &*supported
                                              : project.latest                   ? &*project.latest
                                                                                 : nullptr;
        if (!release) continue;
        state.project_updates[project.id] =
            check_project_update(context, state.pending_downloads, project.id, *release);
    }
    for (const protocol::ModRelease& release : state.mods) {
        // A project handled by the loop above, or by an earlier release in this list, is skipped,
        // so it gets one state and at most one queued download.
        if (!release.project_id || state.project_updates.contains(*release.project_id) || !supports_app(release))
            continue;
        state.project_updates[*release.project_id] =
            check_project_update(context, state.pending_downloads, *release.project_id, release);
    }
}

// Folders already in sync_started are left out, so a rescan does not queue them again.
void check_dependencies(CloudState& state, const std::vector<ModFolder>& folders) {
    state.pending_dependency_jobs.clear();
    for (const ModFolder& mod : folders)
        if (!state.sync_started.contains(mod.folder) && read_mod_lock(mod.folder))
            state.pending_dependency_jobs.push_back(mod.folder);
}

// For a folder "game" this accepts the linked entry file, "mod.rn" or "game.rn". Folders with none
// of these get no status.
bool holds_mod(const fs::path& folder, const std::optional<protocol::Installed>& link) {
    return (link && scripting::linked_entry_file(folder, *link)) || base::is_regular_file(folder / "mod.rn") ||
           base::is_regular_file(folder / (folder.filename().string() + ".rn"));
}


// None means the mod is not shown at all; a default SyncStatus means NotSubmitted. The caller must
// have checked that an account is present, since it is dereferenced here and in mod_project.
std::optional<SyncStatus> mod_status(const CloudState& state, const ModFolder& mod, const UpdateCheckContext& context) {
    using Kind = SyncStatus::Kind;
    const std::optional<protocol::Installed> link = read_mod_link(mod.folder);
    if (!holds_mod(mod.folder, link)) return std::nullopt;
    const protocol::Project* project = mod_project(state, mod.name, link, context.server);
    // mod_project can return a tester's project when the link names it, as only its pairing by
    // name filters that role out.
    if (project && project->role == protocol::ProjectRole::Tester) return std::nullopt;
    // With neither project nor link, a mod counts as not yet submitted if it sits outside a
    // namespace folder or in one of the user's namespaces.
    if (!project && !link) {
        if (!mod.namespace_ || std::ranges::find(state.namespaces, *mod.namespace_) != state.namespaces.end())
            return SyncStatus{};
        return std::nullopt;
    }
    if (!project) {
        // Linked, but to no project in the list: kept only if this account published it. The empty
        // check stops a link without a publisher from matching.
        if (!link->publisher.empty() && link->publisher == state.account->id) return SyncStatus{};
        return std::nullopt;
    }
    if (!project->latest) return SyncStatus{};

    const bool unsaved = has_unsaved(context.unsaved, mod.folder);
    const std::string& server_version = project->latest->attribution.version;
    const std::string& namespace_ = mod.namespace_ ? *mod.namespace_ : state.account->username;
    if (link && link->project == project->id && link->server == context.server) {
        // Unsaved text settles the question first, which spares the hash. Revision and edits then
        // give four outcomes: same revision is UpToDate or LocalAhead, another revision is
        // ServerNewer or Diverged.
        const bool unedited = !unsaved && context.hashes.matches(mod.folder, namespace_, *link);
        if (link->revision == project->latest->attribution.release_id)
            return unedited ? SyncStatus{Kind::UpToDate, server_version, ""}
                            : SyncStatus{Kind::LocalAhead, server_version, ""};
        return unedited ? SyncStatus{Kind::ServerNewer, server_version, link->version}
                        : SyncStatus{Kind::Diverged, server_version, link->version};
    }
    // No usable link, so versions decide: local 1.3.0 against server 1.2.0 is LocalAhead, the
    // reverse ServerNewer. When neither is newer, or no local version is found, unsaved text alone
    // makes it LocalAhead.
    const std::optional<std::string> local = local_mod_version(context.mods, mod.name);
    if (local && publish::compare_versions(*local, server_version)) return SyncStatus{Kind::LocalAhead, server_version, ""};
    if (local && publish::compare_versions(server_version, *local)) return SyncStatus{Kind::ServerNewer, server_version, *local};
    return unsaved ? SyncStatus{Kind::LocalAhead, server_version, ""} : SyncStatus{Kind::UpToDate, server_version, ""};
}

}  // namespace

// The returned pointer points into state.projects and is valid only until that list changes. A
// link to this server wins over the name; if its project is not listed, pairing by name is still
// tried.
const protocol::Project* mod_project(const CloudState& state, std::string_view name,
                                     const std::optional<protocol::Installed>& link, std::string_view server) {
    if (link && link->server == server) {
        const auto linked = std::ranges::find(state.projects, link->project, &protocol::Project::id);
        if (linked != state.projects.end()) return &*linked;
    }
    const std::string& username = state.account->username;
    const std::size_t slash = name.rfind('/');
    const std::string short_name = base::to_lower_ascii(slash == std::string_view::npos ? name : name.substr(slash + 1));
    // For user "ann", the mod "Game" pairs as "@ann/game"; a name already starting with "@" is
    // used as it stands.
    const std::string package = name.starts_with('@') ? std::string(name) : "@" + username + "/" + short_name;
    const auto paired = std::ranges::find_if(state.projects, [&](const protocol::Project& project) {
        if (project.name != short_name || project.role == protocol::ProjectRole::Tester) return false;
        return project.latest ? project.latest->attribution.mod_id == package : project.owner.username == username;
    });
    return paired != state.projects.end() ? &*paired : nullptr;
}

// Each early return leaves the queue untouched. The order matters: Pinned and ChangedLocally are
// reported only once a newer, supported release is established, and the costly hash comes last.
ProjectUpdateState check_project_update(const UpdateCheckContext& context, std::deque<PendingDownload>& queue,
                                        const std::string& project_id, const protocol::ModRelease& release) {
    const std::optional<PackageFolder> target = package_folder(context.mods, release.attribution.mod_id);
    if (!target) return ProjectUpdateState::NoUpdate;
    const bool supported = supports_app(release);
    const bool unsaved = has_unsaved(context.unsaved, target->folder);
    const std::string& version = release.attribution.version;
    const auto queue_update = [&] {
        queue.push_back({project_id, release.attribution.release_id, target->folder});
        return ProjectUpdateState::UpdateQueued;
    };

    std::error_code error;
    const bool folder_exists = fs::exists(target->folder, error);
    // A folder that is not there holds no link file either: most packages of the lists are not
    // installed, and this spares them the failing open.
    if (const std::optional<protocol::Installed> link = folder_exists ? read_mod_link(target->folder) : std::nullopt) {
        if (link->project != project_id || link->server != context.server) return ProjectUpdateState::NoUpdate;
        if (link->revision == release.attribution.release_id) return ProjectUpdateState::NoUpdate;
        if (!supported || !publish::compare_versions(version, link->version)) return ProjectUpdateState::NoUpdate;
        if (link->pinned) return ProjectUpdateState::Pinned;
        if (unsaved || !context.hashes.matches(target->folder, target->namespace_, *link))
            return ProjectUpdateState::ChangedLocally;
        return queue_update();
    }

    if (!folder_exists && !fs::exists(context.mods / (release.attribution.mod_id + ".rn"), error))
        return ProjectUpdateState::NotHere;
    // Only built-in mods are replaced without a link, and only from the server they ship from,
    // the one server their installs are accepted from.
    if (target->namespace_ != "morvic" || context.server != default_server_url()) return ProjectUpdateState::NoUpdate;
    // A package present only as a single script passes the existence test above but stops here,
    // because a download replaces a folder.
    if (unsaved || !supported || !is_folder(target->folder)) return ProjectUpdateState::NoUpdate;
    const std::optional<std::string> local = local_mod_version(context.mods, release.attribution.mod_id);
    if (!local || !publish::compare_versions(version, *local)) return ProjectUpdateState::NoUpdate;
    return queue_update();
}

// Update and dependency checks come before the account test, so they also run while signed out.
// The context only refers to the local server string and the caller's arguments, so it must not
// outlive this call.
void scan_sync_status(CloudState& state, const fs::path& mods, std::span<const fs::path> unsaved) {
    const auto normalised = api::normalize_server_url(state.server, std::nullopt);
    const std::string server = normalised ? normalised->server : std::string();
    const UpdateCheckContext context{mods, unsaved, server, state.package_hashes};

    check_updates(state, context);
    const std::vector<ModFolder> folders = mod_folders(mods);
    check_dependencies(state, folders);

    // Cleared before the account test, so signing out leaves no old statuses behind.
    state.sync_statuses.clear();
    if (!state.account) return;
    for (const ModFolder& mod : folders) {
        if (std::optional<SyncStatus> status = mod_status(state, mod, context))
            state.sync_statuses[mod.name] = std::move(*status);
    }
}

}  // namespace cloud::sync
