#pragma once
// The jobs of the project page and the sync-status panel's server texts. The starters that
// read the state (load_project_details, load_project_errors, load_server_texts) are members
// of CloudState, defined in project_jobs.cpp.
#include <optional>
#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/publish/local_mod.h"
#include "protocol/enums.h"
#include "protocol/release.h"

namespace cloud {

// POST "/projects/{project}/access" with the role null: Saved.
CloudJob job_remove_collaborator(std::string project_id, std::string username);
// POST "/projects/{project}/access" with the chosen role: Saved.
CloudJob job_add_collaborator(std::string project_id, std::string username, protocol::ProjectRole role);
// POST "/mod-grants" for any room (room_id null): ModGrant, whose token is a credential.
CloudJob job_allow_online(std::string release_id, std::vector<protocol::Scope> permissions);
// GET "/projects/{project}/revisions", then, unless `skip_access` (the account is not the
// owner), GET "/projects/{project}/access": ProjectDetails.
CloudJob job_project_details(std::string project_id, bool skip_access);
// GET "/projects/{project}/errors": ErrorReports.
CloudJob job_project_errors(std::string project_id);
// POST "/projects/{project}/delete" with the body null: Saved.
CloudJob job_delete_project(std::string project_id);
// GET "/projects/{project}/revisions/{release}/package": ServerFile with the texts of its
// files, or with the request's text; never Failed.
CloudJob job_server_file(std::string project_id, std::string release_id);

// The revision a mod is compared with: its project and the latest release's attribution.
struct ComparedRelease {
    std::string project_id;
    protocol::ModAttribution release;
};

// A local mod to hold against its uploaded revision, with what an upload of it would use.
struct CompareRequest {
    publish::LocalMod mod;
    std::string name, version;
    std::vector<protocol::Scope> permissions;
    ComparisonKey key;  // handed back unchanged
    std::optional<ComparedRelease> link;  // none: nothing uploaded yet, no request
};

// prepare_upload, then GET "/projects/{project}/revisions/{release}/files" for a linked mod:
// ServerFiles with the comparison, or with the first failing step's text; never Failed.
CloudJob job_compare_files(CompareRequest request);

}  // namespace cloud
