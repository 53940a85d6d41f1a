// The per-frame step of the sync scan: the scan itself only while no job runs (it never races a
// job's writes to the same folders), then at most one of the jobs it queued.
#include "cloud/cloud_state.h"
#include "cloud/install_jobs.h"
#include "cloud/sync/sync_scan.h"

// Members of the cloud state whose work is the sync scan's.
void cloud::CloudState::start_sync_scan(const std::filesystem::path& mods, std::span<const std::filesystem::path> unsaved) {
    if (sync_scan_needed && !job) {
        sync_scan_needed = false;
        cloud::sync::scan_sync_status(*this, mods, unsaved);
    }
    if (job) return;
    if (!pending_downloads.empty()) {
        PendingDownload next = std::move(pending_downloads.front());
        pending_downloads.pop_front();
        // A server that does not normalise drops the entry with the normaliser's message.
        start_job(job_sync_download(std::move(next.project_id), std::move(next.revision_id), mods,
                                    std::move(next.copy_folder)));
        return;
    }
    start_dependency_install();
}

