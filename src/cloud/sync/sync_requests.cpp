// The two requests of the sync-status panel: each copies what its job needs and hands it to the
// one-job rule, so the panel may go on editing the form while the job runs.
#include "cloud/cloud_state.h"
#include "cloud/project_jobs.h"
#include "cloud/submit_jobs.h"

// Members of the cloud state whose work is the sync scan's.
void cloud::CloudState::compare_with_server(const publish::LocalMod& mod, const std::optional<protocol::Project>& project) {
    submit.failed_comparison.reset();
    CompareRequest request{mod,
                           submit.name,
                           submit.version,
                           {mod_permissions.begin(), mod_permissions.end()},
                           ComparisonKey{mod.entry, mod.has_unsaved_edits, mod.fingerprint},
                           std::nullopt};
    if (project && project->latest) request.link = ComparedRelease{project->id, project->latest->attribution};
    // The panel asks again on a later frame when this one is dropped.
    start_job(job_compare_files(std::move(request)));
}

void cloud::CloudState::submit_changed(const std::filesystem::path& mods) {
    SubmitAllRequest request{.mods = {},
                             .mods_folder = mods,
                             .default_namespace = account ? account->username : std::string(),
                             .drafts = account_limited(),
                             .projects = projects};
    for (const auto& [name, status] : sync_statuses)
        if (status.kind == SyncStatus::Kind::LocalAhead) request.mods.push_back(name);
    if (request.mods.empty()) return;
    start_job(job_submit_all(std::move(request)));
}

