/*
 * Builds the jobs that install a package revision into the mods folder, and starts some of them
 * for CloudState. The plain jobs differ only in the place they hand to the installer and in the
 * event they report; a shared template turns both into a job. When a job runs with its client, it
 * requests the package, fetches the dependencies and calls the installer, and the first failure
 * ends it as a Failed event. A remix first makes two more requests to learn which project and
 * revision to install.
 */
#include "cloud/install_jobs.h"

#include <optional>
#include <vector>

#include "cloud/dependency_artifacts.h"
#include "cloud/endpoints/packages.h"
#include "cloud/endpoints/projects.h"
#include "cloud/install/install_package.h"
#include "cloud/job_outcome.h"

namespace cloud {
namespace {

// Where an install goes, as the installer decides it from these.
struct InstallPlace {
    // The jobs fill this struct by position, {mods, previous, pin}, so moving a field silently
    // changes what their braces mean.
    std::filesystem::path mods{};
    // The installed folder to replace; when empty, the installer chooses the folder itself.
    std::optional<std::filesystem::path> previous{};
    bool pin = false;
};

// package request -> dependencies -> installer. Nothing is installed when the first two
// fail; the dependency list is released with the call.
base::Result<std::filesystem::path> download_and_install(const api::CloudClient& client, std::string_view project_id,
                                                         std::string_view revision_id, const InstallPlace& place) {
    protocol::DownloadPackage download = TRY(endpoints::get_revision_package(client, project_id, revision_id));
    // Needs the package that was just requested, and must run before the next statement moves that
    // package into the installer.
    const std::vector<DependencyArtifact> dependencies = TRY(fetch_package_dependencies(client, download));
    return install::install_package(place.mods, client.server, std::move(download), place.previous, place.pin,
                                    dependencies);
}

// `Event` is the success event and must be constructible from the installed path.
template <typename Event>
CloudJob download_job(std::string project_id, std::string revision_id, InstallPlace place) {
    // The job owns its arguments, because it runs after this function has returned. The lambda is
    // not mutable, so a run only reads them, and the string views passed down point into the
    // captures for the whole call.
    return [project_id = std::move(project_id), revision_id = std::move(revision_id),
            place = std::move(place)](api::CloudClient client) {
        return event_of(download_and_install(client, project_id, revision_id, place),
                        [](std::filesystem::path installed) { return Event{std::move(installed)}; });
    };
}

}  // namespace

CloudJob job_install_version(std::string project_id, std::string revision_id, std::filesystem::path mods) {
    return download_job<CloudEvent::Installed>(std::move(project_id), std::move(revision_id), {std::move(mods)});
}

CloudJob job_update_mod(std::string project_id, std::string revision_id, std::filesystem::path mods) {
    // No folder to replace and pin on, so the installer adds this version beside the others.
    return download_job<CloudEvent::Downloaded>(std::move(project_id), std::move(revision_id),
                                                {std::move(mods), std::nullopt, true});
}

CloudJob job_download_release(std::string project_id, std::string revision_id, std::filesystem::path mods) {
    return download_job<CloudEvent::Downloaded>(std::move(project_id), std::move(revision_id), {std::move(mods)});
}

CloudJob job_sync_download(std::string project_id, std::string revision_id, std::filesystem::path mods,
                           std::filesystem::path copy) {
    // Pin off: the installer then carries the copy's own pin over.
    return download_job<CloudEvent::Downloaded>(std::move(project_id), std::move(revision_id),
                                                {std::move(mods), std::move(copy), false});
}

CloudJob job_remix(std::string project_id, std::string revision_id, std::string name, std::filesystem::path mods) {
    return [project_id = std::move(project_id), revision_id = std::move(revision_id),
            body = protocol::NameRequest{std::move(name)}, mods = std::move(mods)](api::CloudClient client) -> CloudEvent {
        auto remix = endpoints::post_project_remix(client, project_id, revision_id, body);
        if (!remix) return CloudEvent::Failed{std::move(remix.error())};
        // The remix's answer is used only for the new project's id; the revision to install has to
        // be asked for separately.
        auto revisions = endpoints::get_project_revisions(client, remix->id);
        if (!revisions) return CloudEvent::Failed{std::move(revisions.error())};
        // Guards front() below, which is undefined on an empty list.
        if (revisions->empty()) return CloudEvent::Failed{std::string(kRemixHasNoRevision)};
        // The release id serves as the revision id of the package request. It is a reference into
        // `revisions`, which must stay alive until the install returns.
        const std::string& first = revisions->front().release.attribution.release_id;
        return event_of(download_and_install(client, remix->id, first, {mods}),
                        [](std::filesystem::path installed) { return CloudEvent::Downloaded{std::move(installed)}; });
    };
}

// Adds the version in its pinned folder and replaces nothing; job_sync_download is the job that
// writes over an installed copy.
void CloudState::update_installed_mod(std::string project_id, std::string revision_id, std::filesystem::path mods) {
    start_job(job_update_mod(std::move(project_id), std::move(revision_id), std::move(mods)));
}

void CloudState::download_release(std::string project_id, std::string revision_id, std::filesystem::path mods) {
    start_job(job_download_release(std::move(project_id), std::move(revision_id), std::move(mods)));
}

void CloudState::remix_project(std::string project_id, std::string revision_id, std::string name,
                               std::filesystem::path mods) {
    start_job(job_remix(std::move(project_id), std::move(revision_id), std::move(name), std::move(mods)));
}

}  // namespace cloud
