/*
 * Holds the project page's jobs and the CloudState members that start some of them. A job owns its
 * arguments, calls the endpoints with the client it is given and returns one event. The starters
 * check the state first and return without a request when there is nothing to load. Comparing a
 * mod and fetching the server's texts are two stages: the first fills a ServerComparison, whose
 * project and release the second uses for its download.
 */
#include "cloud/project_jobs.h"

#include <algorithm>

#include "cloud/dependency_resolution.h"
#include "cloud/endpoints/collaboration.h"
#include "cloud/endpoints/packages.h"
#include "cloud/endpoints/projects.h"
#include "cloud/job_outcome.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/ignore_file.h"
#include "cloud/publish/package_texts.h"

namespace cloud {

CloudJob job_remove_collaborator(std::string project_id, std::string username) {
    // The request body is built once, while the job is created, so running the job only has to
    // send it.
    return [project_id = std::move(project_id),
            body = protocol::AccessGrant{std::move(username), std::nullopt}](api::CloudClient client) {
        return saved_or_failed(endpoints::post_project_access(client, project_id, body));
    };
}

CloudJob job_add_collaborator(std::string project_id, std::string username, protocol::ProjectRole role) {
    return [project_id = std::move(project_id), body = protocol::AccessGrant{std::move(username), role}](api::CloudClient client) {
        return saved_or_failed(endpoints::post_project_access(client, project_id, body));
    };
}

CloudJob job_allow_online(std::string release_id, std::vector<protocol::Scope> permissions) {
    return [body = protocol::ModGrantRequest{std::move(release_id), std::move(permissions), std::nullopt}](
               api::CloudClient client) {
        return event_of(endpoints::post_mod_grant(client, body), [](protocol::ModGrant grant) { return CloudEvent::ModGrant{std::move(grant)}; });
    };
}

CloudJob job_project_details(std::string project_id, bool skip_access) {
    return [project_id = std::move(project_id), skip_access](api::CloudClient client) -> CloudEvent {
        auto revisions = endpoints::get_project_revisions(client, project_id);
        if (!revisions) return CloudEvent::Failed{std::move(revisions.error())};
        std::vector<protocol::AccessEntry> access;
        // Any failed request ends the job, so revisions already fetched are not delivered alone.
        // With `skip_access` the list stays empty, which the event does not tell apart from a
        // project without entries.
        if (!skip_access) {
            auto listed = endpoints::get_project_access(client, project_id);
            if (!listed) return CloudEvent::Failed{std::move(listed.error())};
            access = std::move(*listed);
        }
        return CloudEvent::ProjectDetails{std::move(*revisions), std::move(access)};
    };
}

CloudJob job_project_errors(std::string project_id) {
    return [project_id = std::move(project_id)](api::CloudClient client) {
        return event_of(endpoints::get_project_errors(client, project_id), [](std::vector<protocol::ErrorReportView> reports) {
            return CloudEvent::ErrorReports{std::move(reports)};
        });
    };
}

CloudJob job_delete_project(std::string project_id) {
    return [project_id = std::move(project_id)](api::CloudClient client) {
        return saved_or_failed(endpoints::post_project_delete(client, project_id));
    };
}

CloudJob job_server_file(std::string project_id, std::string release_id) {
    return [project_id = std::move(project_id), release_id = std::move(release_id)](api::CloudClient client) -> CloudEvent {
        auto download = endpoints::get_revision_package(client, project_id, release_id);
        // The error travels inside ServerFile beside the release id, so the receiver can tell
        // which release the failed download belonged to.
        if (!download) return CloudEvent::ServerFile{release_id, base::fail(std::move(download.error()))};
        return CloudEvent::ServerFile{release_id, publish::package_file_texts(download->package)};
    };
}

namespace {

// Prepares the package first, so a mod that cannot be packed fails before the revision's file list
// is requested. Each TRY leaves with that step's error and drops the partial comparison. Without a
// link, `server_files`, `project_id` and `release` keep their defaults, and load_server_texts
// relies on the last two being empty.
base::Result<ServerComparison> compare_files(const api::CloudClient& client, CompareRequest& request) {
    const protocol::DraftPackage package =
        TRY(prepare_upload(request.mod, request.name, request.version, request.permissions, client));
    ServerComparison comparison;
    comparison.entry = request.key.entry;
    comparison.flag = request.key.flag;
    comparison.number = request.key.number;
    if (request.link) {
        const ComparedRelease& link = *request.link;
        comparison.server_files = TRY(endpoints::get_revision_files(client, link.project_id, link.release.release_id));
        comparison.project_id = link.project_id;
        comparison.release.emplace(link.release.release_id, link.release.version);
    }
    comparison.local_files = publish::local_file_list(package);
    // Only a mod that is a folder has an ignore file to read.
    if (request.mod.is_folder) comparison.ignore_patterns = TRY(publish::read_ignore_file(request.mod.folder));
    return comparison;
}

}  // namespace

CloudJob job_compare_files(CompareRequest request) {
    return [request = std::move(request)](api::CloudClient client) mutable -> CloudEvent {
        // Braces evaluate left to right, so the key is copied before compare_files receives the
        // request by non-const reference; that reference is also why the lambda is mutable.
        return CloudEvent::ServerFiles{request.key, compare_files(client, request)};
    };
}

// Does nothing when the open project is not in the loaded list, because the role found there
// decides whether the access list is requested. An owner gets both requests, any other role only
// the revisions.
void CloudState::load_project_details() {
    if (projects.empty() || !open_project) return;
    const auto found = std::ranges::find(projects, *open_project, &protocol::Project::id);
    if (found == projects.end()) return;
    start_job(job_project_details(found->id, found->role != protocol::ProjectRole::Owner));
}

void CloudState::load_project_errors() {
    if (!open_project) return;
    // The page shows its spinner until a load succeeds, also when this one is dropped.
    error_reports.reset();
    start_job(job_project_errors(*open_project));
}

void CloudState::load_server_texts() {
    // A running job has to stop this before the fetching flag is set. Otherwise the flag could
    // stay on for a download that never started, and the check below would turn away every later
    // try.
    if (job || !submit.comparison) return;
    ServerComparison& comparison = *submit.comparison;
    if (comparison.server_texts || comparison.fetching_server_texts) return;
    // Nothing was uploaded, so there is nothing to download. Storing an empty value marks the
    // texts as loaded, and the next call returns at the check above.
    if (!comparison.project_id || !comparison.release) {
        comparison.server_texts.emplace();
        return;
    }
    // Set before the start, so that further calls for this comparison do not ask for the same
    // package again.
    comparison.fetching_server_texts = true;
    start_job(job_server_file(*comparison.project_id, comparison.release->first));
}

}  // namespace cloud
