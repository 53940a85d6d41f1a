#pragma once
// The user's projects and their stored revisions: listing, creating, renaming, remixing and
// deleting projects, the revisions and their file lists, uploading a revision and sharing
// one already uploaded.
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/project.h"
#include "protocol/requests.h"
#include "protocol/revision.h"

namespace cloud::endpoints {

// GET "/projects".
base::Result<std::vector<protocol::Project>> get_projects(const api::CloudClient& client);
// POST "/projects": a new project.
base::Result<protocol::Project> post_project(const api::CloudClient& client, const protocol::NameRequest& body);
// POST "/projects/{project}/rename".
base::Result<protocol::Project> post_project_rename(const api::CloudClient& client, std::string_view project_id,
                                                   const protocol::NameRequest& body);
// POST "/projects/{project}/revisions/{revision}/remix": a new project of the user's own.
base::Result<protocol::Project> post_project_remix(const api::CloudClient& client, std::string_view project_id,
                                                  std::string_view revision_id, const protocol::NameRequest& body);
// POST "/projects/{project}/delete" with the body null.
base::Status post_project_delete(const api::CloudClient& client, std::string_view project_id);
// GET "/projects/{project}/revisions".
base::Result<std::vector<protocol::DraftRevision>> get_project_revisions(const api::CloudClient& client,
                                                                         std::string_view project_id);
// GET "/projects/{project}/revisions/{revision}/files".
base::Result<std::vector<protocol::RevisionFile>> get_revision_files(const api::CloudClient& client,
                                                                     std::string_view project_id,
                                                                     std::string_view revision_id);
// POST "/projects/{project}/release": uploads a new revision.
base::Result<protocol::DraftRevision> post_project_release(const api::CloudClient& client, std::string_view project_id,
                                                           const protocol::ReleaseRequest& body);
// POST "/projects/{project}/revisions/{revision}/publish"; the answer must be one JSON
// value and is dropped.
base::Status post_revision_publish(const api::CloudClient& client, std::string_view project_id,
                                   std::string_view revision_id, const protocol::PublishSettings& body);

}  // namespace cloud::endpoints
