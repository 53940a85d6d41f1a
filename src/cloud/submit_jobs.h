#pragma once
// The jobs that send local mods to the server as new revisions: one mod from the submit
// dialog, optionally shared at once or only published as it already is; every changed mod of
// the sync-status panel with its patch version raised; and the local check whether a mod was
// edited since its last upload. A file the server holds unchanged is named in `kept` instead
// of being sent. The starter submit_changed is a member of CloudState.
//
//   submit_jobs.cpp      the one-mod job, the result text, the release lookup, the check
//   submit_all_job.cpp   every changed mod at once, and its starter
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/local_mod.h"
#include "protocol/project.h"
#include "protocol/release.h"
#include "protocol/requests.h"
#include "protocol/revision.h"

namespace cloud {

// Who the result message names.
struct ShareTarget {
    std::optional<std::string> recipient;  // the guardian who approves a limited account's submission
    bool shared = false;                   // shared or submitted, not left as a draft
    bool to_groups = false;
};

// What the submit dialog asks of one mod.
struct SubmitRequest {
    std::optional<protocol::ModRelease> release;  // already on the server: only publish it
    std::optional<protocol::Project> project;     // none: a new project is made
    std::string name;                             // renames the project when it differs
    publish::LocalMod mod;
    std::string version;
    std::vector<protocol::Scope> permissions;
    std::vector<protocol::RevisionFile> base_files;  // the base revision's files, as compared
    std::optional<protocol::PublishSettings> share;  // for a release already on the server
    ShareTarget target;
    std::optional<std::string> client_version;  // replaces the package's requirement
    std::optional<std::string> base;            // the revision the local copy started from
    std::optional<std::string> changelog;
    std::optional<protocol::PublishSettings> publish;  // sent inside the release request
};

// Project step (POST "/projects" or ".../rename" when needed), then either the publish of the
// given release or: prepare_upload, upload_assets, POST ".../release", record_draft_upload.
// Submitted, or Failed with the first failing step's text: a failed link record fails the job
// although the revision is on the server.
CloudJob job_submit(SubmitRequest request);

// Every named mod that matches a project with a latest release and differs from it goes up
// as that project's next patch version. SubmitAllDone with the summary; never Failed.
CloudJob job_submit_all(SubmitAllRequest request);

// The mod built as an upload would build it, without locking, hashed against `recorded_hash`:
// ModifiedSinceUpload with "Modified since upload", "Private draft" or "Submitted".
CloudJob job_check_modified(publish::LocalMod mod, std::string recorded_hash, std::string name, std::string version,
                            std::vector<protocol::Scope> permissions, bool draft_upload);

// "Uploaded draft {}", "Sent to @{} to submit {}", "Shared {} with your groups" or the
// submission text, the braces filled with the version (and the recipient first).
std::string submit_result_text(const ShareTarget& target, std::string_view version);

// The first release of that release id, or none.
const protocol::ModRelease* find_release_by_id(std::string_view id, std::span<const protocol::ModRelease> releases);

// The release request of a built package: entry, permissions, namespace, requirement and
// assets from it, the files split against `base_files`; base, changelog and publish are left
// for the caller.
protocol::ReleaseRequest release_request(const protocol::DraftPackage& package, std::string name, std::string version,
                                         std::span<const protocol::RevisionFile> base_files);

}  // namespace cloud
