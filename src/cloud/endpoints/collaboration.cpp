/*
 * Covers a project's access list, its error reports and the requests to publish, with one function
 * for each server call. Ids enter the path as encoded segments through path_with. Reads return the
 * decoded list, while writes go through status_of, so their caller learns only of success or the
 * error.
 */
#include "cloud/endpoints/collaboration.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;
using endpoints::status_of;

base::Result<std::vector<protocol::AccessEntry>> get_project_access(const api::CloudClient& client,
                                                                    std::string_view project_id) {
    return api::api_get<std::vector<protocol::AccessEntry>>(client, path_with("/projects/{}/access", project_id));
}

base::Status post_project_access(const api::CloudClient& client, std::string_view project_id,
                                 const protocol::AccessGrant& body) {
    return status_of(
        api::api_request<protocol::Nothing>(client, "POST", path_with("/projects/{}/access", project_id), &body));
}

base::Result<std::vector<protocol::ErrorReportView>> get_project_errors(const api::CloudClient& client,
                                                                        std::string_view project_id) {
    return api::api_request<std::vector<protocol::ErrorReportView>>(client, "GET",
                                                                    path_with("/projects/{}/errors", project_id));
}

// Reports are posted under a single revision, whereas get_project_errors asks for those of the
// project as a whole.
base::Status post_error_report(const api::CloudClient& client, std::string_view project_id, std::string_view revision_id,
                               const protocol::ErrorReport& body) {
    // Placeholders are filled in argument order: "p1" and "r2" give
    // "/projects/p1/revisions/r2/errors". Both ids are string views, so swapping them would still
    // compile.
    const std::string path = path_with("/projects/{}/revisions/{}/errors", project_id, revision_id);
    return status_of(api::api_request<protocol::Nothing>(client, "POST", path, &body));
}

// The path is fixed and takes no project id, so a caller cannot narrow the list here.
base::Result<std::vector<protocol::PublishRequest>> get_publish_requests(const api::CloudClient& client) {
    return api::api_get<std::vector<protocol::PublishRequest>>(client, "/publish-requests");
}

base::Status post_publish_request_answer(const api::CloudClient& client, std::string_view request_id,
                                         const protocol::PublishAnswer& body) {
    const std::string path = path_with("/publish-requests/{}/answer", request_id);
    return status_of(api::api_request<protocol::Nothing>(client, "POST", path, &body));
}

}  // namespace cloud::endpoints
