/*
 * Carries out one submit on the worker: the project is settled first, then either an existing
 * release is published or a new revision is built, uploaded and recorded. Each step needs the
 * result of the one before, and the first failure ends the job with its text; what the server has
 * already accepted is not taken back. The request is used up along the way, so the order in which
 * its fields are moved matters. release_request also serves the submit-all job, so both form the
 * upload body alike.
 */
#include "cloud/submit_jobs.h"

#include <fmt/format.h>

#include <algorithm>

#include "cloud/dependency_resolution.h"
#include "cloud/endpoints/projects.h"
#include "cloud/publish/draft_record.h"
#include "cloud/publish/upload_assets.h"
#include "cloud/publish/upload_package.h"
#include "sys/log.h"

namespace cloud {
namespace {

// The linked project as it is when its name is the wanted one; otherwise made or renamed.
base::Result<protocol::Project> project_step(const api::CloudClient& client, std::optional<protocol::Project> linked,
                                             const std::string& name) {
    const protocol::NameRequest body{name};
    if (!linked) return endpoints::post_project(client, body);
    // An unchanged name costs no request. A renamed project stays renamed even if the upload after
    // it fails.
    if (linked->name == name) return std::move(*linked);
    return endpoints::post_project_rename(client, linked->id, body);
}

// Steps after the project: the package built with its dependencies locked, its assets
// stored, the revision uploaded and recorded in the link file. The revision on success.
base::Result<protocol::DraftRevision> upload_revision(const api::CloudClient& client, SubmitRequest& request,
                                                      const protocol::Project& project) {
    protocol::DraftPackage package =
        TRY(prepare_upload(request.mod, request.name, request.version, request.permissions, client));
    // The request's choice replaces the derived requirement. It must be set before
    // release_request, which copies it from the package into the body.
    if (request.client_version) package.client_version = request.client_version;
    // Assets are stored before the revision that lists them is posted, so a failed asset upload
    // leaves no new revision behind.
    TRY_VOID(publish::upload_assets(client, request.mod, package));
    // Without a base nothing can be kept, whatever list the dialog still holds.
    const std::span<const protocol::RevisionFile> base_files =
        request.base ? std::span<const protocol::RevisionFile>(request.base_files) : std::span<const protocol::RevisionFile>();
    // Name and version are copied, not moved: submit still needs `request.version` for its result
    // text.
    protocol::ReleaseRequest body = release_request(package, request.name, request.version, base_files);
    // Moved only now, because `base_files` above was chosen by testing whether `request.base` is
    // set.
    body.base = std::move(request.base);
    body.changelog = std::move(request.changelog);
    body.publish = std::move(request.publish);
    protocol::DraftRevision revision = TRY(endpoints::post_project_release(client, project.id, body));
    // A failure here fails the whole job although the server already has the revision.
    TRY_VOID(publish::record_draft_upload(request.mod, package, revision, client.server));
    return revision;
}

CloudEvent submit(const api::CloudClient& client, SubmitRequest& request) {
    auto project = project_step(client, std::move(request.project), request.name);
    if (!project) return CloudEvent::Failed{std::move(project.error())};
    // A request that carries a release builds and uploads nothing; only the sharing settings are
    // sent for the revision that exists.
    if (request.release) {
        if (!request.share) return CloudEvent::Failed{"Nothing to submit"};
        const protocol::ModAttribution& release = request.release->attribution;
        if (auto published = endpoints::post_revision_publish(client, project->id, release.release_id, *request.share); !published)
            return CloudEvent::Failed{std::move(published.error())};
        // The version is the server's, so it is shown as the log shows names.
        return CloudEvent::Submitted{submit_result_text(request.target, sys::log_name(release.version)), std::nullopt};
    }
    auto revision = upload_revision(client, request, *project);
    if (!revision) return CloudEvent::Failed{std::move(revision.error())};
    // No revision accompanies the result of the release path above; here it is passed on, as it
    // was just created.
    return CloudEvent::Submitted{submit_result_text(request.target, request.version), std::move(*revision)};
}

}  // namespace

// Base, changelog and publish settings are left unset for the caller to fill in.
protocol::ReleaseRequest release_request(const protocol::DraftPackage& package, std::string name, std::string version,
                                         std::span<const protocol::RevisionFile> base_files) {
    // The package's files are divided against the base's list into those sent in full and those
    // only named as kept. With an empty list, all of them are sent.
    publish::FileSplit split = publish::split_kept_files(package.files, base_files);
    protocol::ReleaseRequest body;
    body.name = std::move(name);
    body.version = std::move(version);
    body.entry = package.entry;
    body.permissions = package.permissions;
    body.namespace_ = package.namespace_;
    body.client_version = package.client_version;
    body.files = std::move(split.files);
    body.assets = package.assets;
    body.kept = std::move(split.kept);
    return body;
}

CloudJob job_submit(SubmitRequest request) {
    // The lambda is mutable because submit moves fields out of the captured request. Such a job is
    // good for one run; a second would find emptied fields.
    return [request = std::move(request)](api::CloudClient client) mutable { return submit(client, request); };
}

CloudJob job_check_modified(publish::LocalMod mod, std::string recorded_hash, std::string name, std::string version,
                            std::vector<protocol::Scope> permissions, bool draft_upload) {
    // The client parameter is unnamed because the check is local: the package is rebuilt from disk
    // and no request is made.
    return [mod = std::move(mod), recorded_hash = std::move(recorded_hash), name = std::move(name),
            version = std::move(version), permissions = std::move(permissions),
            draft_upload](api::CloudClient) mutable -> CloudEvent {
        auto package = build_upload_package(mod, std::move(name), std::move(version), std::move(permissions));
        if (!package) return CloudEvent::Failed{std::move(package.error())};
        auto hash = package->content_hash();
        if (!hash) return CloudEvent::Failed{std::move(hash.error())};
        // The event type is the same whether or not the mod changed; only its text tells the cases
        // apart. A package that cannot be built or hashed is reported as Failed, not as modified.
        if (*hash != recorded_hash) return CloudEvent::ModifiedSinceUpload{"Modified since upload"};
        return CloudEvent::ModifiedSinceUpload{draft_upload ? "Private draft" : "Submitted"};
    };
}

std::string submit_result_text(const ShareTarget& target, std::string_view version) {
    // The order decides when several fields are set: a target with recipient "x" and `to_groups`
    // gives "Sent to @x to submit 1.2.0", and neither counts unless `shared` is true.
    if (!target.shared) return fmt::format("Uploaded draft {}", version);
    if (target.recipient) return fmt::format("Sent to @{} to submit {}", *target.recipient, version);
    if (target.to_groups) return fmt::format("Shared {} with your groups", version);
    return fmt::format("Submitted {}. Only a moderator can share it with everyone, and they may never look at it.",
                       version);
}

const protocol::ModRelease* find_release_by_id(std::string_view id, std::span<const protocol::ModRelease> releases) {
    const auto found = std::ranges::find_if(
        releases, [&](const protocol::ModRelease& release) { return release.attribution.release_id == id; });
    // The pointer leads into the caller's list and is valid only while that list is neither
    // changed nor destroyed. Null means no release has the id.
    return found == releases.end() ? nullptr : &*found;
}

}  // namespace cloud
