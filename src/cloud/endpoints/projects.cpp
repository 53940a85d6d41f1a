/*
 * Covers a project's life on the server, from creating, renaming and remixing it to releasing,
 * publishing and deleting it, along with reads of its revisions and their files. Ids from one
 * answer feed the next call: a project's id opens its revisions, and a revision's id, always
 * paired with its project's, opens the files, the remix and the publish step. No state is held
 * between calls, so the caller carries these ids and refreshes its own lists after a change.
 */
#include "cloud/endpoints/projects.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;
using endpoints::status_of;

base::Result<std::vector<protocol::Project>> get_projects(const api::CloudClient& client) {
    return api::api_get<std::vector<protocol::Project>>(client, "/projects");
}

base::Result<protocol::Project> post_project(const api::CloudClient& client, const protocol::NameRequest& body) {
    return api::api_post<protocol::Project>(client, "/projects", body);
}

// The answer is the project itself, so the caller can replace its copy with what the server
// returned instead of assuming the requested name.
base::Result<protocol::Project> post_project_rename(const api::CloudClient& client, std::string_view project_id,
                                                   const protocol::NameRequest& body) {
    return api::api_post<protocol::Project>(client, path_with("/projects/{}/rename", project_id), body);
}

base::Result<protocol::Project> post_project_remix(const api::CloudClient& client, std::string_view project_id,
                                                  std::string_view revision_id, const protocol::NameRequest& body) {
    // The ids name the source revision, project first, and the body names the new project. The
    // Project returned is therefore not the one whose id was passed in.
    return api::api_post<protocol::Project>(client, path_with("/projects/{}/revisions/{}/remix", project_id, revision_id),
                                            body);
}

base::Status post_project_delete(const api::CloudClient& client, std::string_view project_id) {
    // The id in the path is all the server is told, as the request has no content of its own. Only
    // success or failure comes back, so the caller removes the project from its own list.
    return status_of(api::post_empty(client, path_with("/projects/{}/delete", project_id)));
}

base::Result<std::vector<protocol::DraftRevision>> get_project_revisions(const api::CloudClient& client,
                                                                         std::string_view project_id) {
    return api::api_get<std::vector<protocol::DraftRevision>>(client, path_with("/projects/{}/revisions", project_id));
}

base::Result<std::vector<protocol::RevisionFile>> get_revision_files(const api::CloudClient& client,
                                                                     std::string_view project_id,
                                                                     std::string_view revision_id) {
    return api::api_get<std::vector<protocol::RevisionFile>>(
        client, path_with("/projects/{}/revisions/{}/files", project_id, revision_id));
}

base::Result<protocol::DraftRevision> post_project_release(const api::CloudClient& client, std::string_view project_id,
                                                           const protocol::ReleaseRequest& body) {
    // A release is addressed to the project alone and answers a DraftRevision, whereas publishing
    // below needs a revision id as well.
    return api::api_post<protocol::DraftRevision>(client, path_with("/projects/{}/release", project_id), body);
}

base::Status post_revision_publish(const api::CloudClient& client, std::string_view project_id,
                                   std::string_view revision_id, const protocol::PublishSettings& body) {
    // AnyValue lets the server answer with any JSON, and status_of drops that content. A caller
    // that needs the state after publishing has to read it separately.
    return status_of(api::api_post<protocol::AnyValue>(
        client, path_with("/projects/{}/revisions/{}/publish", project_id, revision_id), body));
}

}  // namespace cloud::endpoints
