// "Submit all changed": each named mod, in order, is matched to its project, compared with
// the latest revision and, when it differs, released as that project's next patch version.
// One mod's failure is written into the summary and the next mod is tried.
#include <fmt/format.h>

#include <algorithm>

#include "base/files.h"
#include "base/file_status.h"
#include "base/text.h"
#include "cloud/dependency_resolution.h"
#include "cloud/endpoints/projects.h"
#include "cloud/mod_link.h"
#include "cloud/publish/draft_record.h"
#include "cloud/publish/upload_assets.h"
#include "cloud/publish/versions.h"
#include "cloud/submit_jobs.h"
#include "scripting/linked_entry.h"

namespace cloud {
namespace {

enum class ModOutcome { Submitted, Skipped };

// A name of the sync scan stays inside the mods folder: relative, and no component that
// climbs or repeats a folder.
bool stays_inside(const std::filesystem::path& name) {
    if (name.empty() || name.has_root_path()) return false;
    return std::ranges::none_of(name, [](const std::filesystem::path& part) {
        return part.empty() || part == "." || part == "..";
    });
}

// The link's entry, else "mod.rn", else "{display name}.rn".
std::optional<std::filesystem::path> entry_script(const std::filesystem::path& folder) {
    if (auto linked = scripting::linked_entry_file(folder)) return linked;
    if (base::is_regular_file(folder / "mod.rn")) return folder / "mod.rn";
    std::filesystem::path named = folder / folder.filename();
    named += ".rn";
    if (base::is_regular_file(named)) return named;
    return std::nullopt;
}

// The project the folder's link names on this server, else the one whose name and latest
// mod id are the name's: "@ns/game" is its own mod id, "Game" is "@{namespace}/game".
const protocol::Project* matching_project(const SubmitAllRequest& request, const std::string& name,
                                          const std::filesystem::path& folder, const std::string& server) {
    if (const auto link = read_mod_link(folder); link && link->server == server) {
        const auto linked = std::ranges::find(request.projects, link->project, &protocol::Project::id);
        if (linked != request.projects.end()) return &*linked;
    }
    const std::size_t slash = name.rfind('/');
    const std::string short_name = base::to_lower_ascii(slash == std::string::npos ? name : name.substr(slash + 1));
    const std::string mod_id =
        name.starts_with('@') ? name : fmt::format("@{}/{}", request.default_namespace, short_name);
    const auto found = std::ranges::find_if(request.projects, [&](const protocol::Project& project) {
        return project.name == short_name && project.role != protocol::ProjectRole::Tester && project.latest &&
               project.latest->attribution.mod_id == mod_id;
    });
    return found == request.projects.end() ? nullptr : &*found;
}

// The latest release's visibility, licence and tags, or none (a draft) for a limited account
// or a draft release.
std::optional<protocol::PublishSettings> publish_like(const protocol::ModRelease& latest, bool drafts) {
    if (drafts || latest.visibility == protocol::Visibility::Draft) return std::nullopt;
    return protocol::PublishSettings{latest.visibility, {}, latest.license.value_or(protocol::License::PlayOnly),
                                     latest.tags.value_or(protocol::ContentTags{}), true, true};
}

base::Result<ModOutcome> submit_one(const api::CloudClient& client, const SubmitAllRequest& request,
                                    const std::string& name) {
    const std::filesystem::path relative = base::path_from_utf8(name);
    if (!stays_inside(relative)) return ModOutcome::Skipped;
    const std::filesystem::path folder = request.mods_folder / relative;
    const std::optional<std::filesystem::path> entry = entry_script(folder);
    if (!entry) return ModOutcome::Skipped;
    const publish::LocalMod mod{.name = name, .folder = folder, .entry = *entry, .is_folder = true};
    const protocol::Project* project = matching_project(request, name, folder, client.server);
    if (!project || !project->latest) return ModOutcome::Skipped;
    const protocol::ModRelease& latest = *project->latest;

    const std::vector<protocol::RevisionFile> server_files =
        TRY(endpoints::get_revision_files(client, project->id, latest.attribution.release_id));
    std::string version =
        publish::bump_version(publish::latest_version(project->versions).value_or(latest.attribution.version), VersionBump::Patch);
    protocol::DraftPackage package = TRY(prepare_upload(mod, project->name, version, latest.permissions, client));
    if (latest.client_version) package.client_version = latest.client_version;
    if (!publish::diff_file_lists(publish::local_file_list(package), server_files).has_changes()) return ModOutcome::Skipped;
    TRY_VOID(publish::upload_assets(client, mod, package));

    protocol::ReleaseRequest body = release_request(package, project->name, std::move(version), server_files);
    body.base = latest.attribution.release_id;
    body.publish = publish_like(latest, request.drafts);
    const protocol::DraftRevision revision = TRY(endpoints::post_project_release(client, project->id, body));
    // A link that cannot be recorded (the server's hash differs, or the file can't be
    // written) is a failure of this mod too: counted as submitted it would read as success.
    TRY_VOID(publish::record_draft_upload(mod, package, revision, client.server));
    return ModOutcome::Submitted;
}

CloudEvent submit_all(const api::CloudClient& client, const SubmitAllRequest& request) {
    std::size_t submitted = 0, skipped = 0;
    std::vector<std::string> failures;
    for (const std::string& name : request.mods) {
        const base::Result<ModOutcome> outcome = submit_one(client, request, name);
        if (!outcome)
            failures.push_back(fmt::format("{}: {}", name, outcome.error()));
        else if (*outcome == ModOutcome::Submitted)
            ++submitted;
        else
            ++skipped;
    }
    if (failures.empty()) return CloudEvent::SubmitAllDone{fmt::format("Submitted {} mod(s) ({} skipped)", submitted, skipped)};
    return CloudEvent::SubmitAllDone{
        fmt::format("Submitted {}, failed {}: {}", submitted, failures.size(), fmt::join(failures, "; "))};
}

}  // namespace

CloudJob job_submit_all(SubmitAllRequest request) {
    return [request = std::move(request)](api::CloudClient client) { return submit_all(client, request); };
}

}  // namespace cloud
