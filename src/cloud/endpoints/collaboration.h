#pragma once
// Working together on a project and answering for it: the project's access list, the error
// reports players' games send about it, and a child's submissions waiting on its guardian.
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/error_report.h"
#include "protocol/project.h"
#include "protocol/publish_request.h"
#include "protocol/requests.h"

namespace cloud::endpoints {

// GET "/projects/{project}/access".
base::Result<std::vector<protocol::AccessEntry>> get_project_access(const api::CloudClient& client,
                                                                    std::string_view project_id);
// POST "/projects/{project}/access"; a grant without a role takes the access away.
base::Status post_project_access(const api::CloudClient& client, std::string_view project_id,
                                 const protocol::AccessGrant& body);
// GET "/projects/{project}/errors".
base::Result<std::vector<protocol::ErrorReportView>> get_project_errors(const api::CloudClient& client,
                                                                        std::string_view project_id);
// POST "/projects/{project}/revisions/{revision}/errors": the project and revision of the
// reporting mod's link file. Build the body with protocol::make_error_report.
base::Status post_error_report(const api::CloudClient& client, std::string_view project_id, std::string_view revision_id,
                               const protocol::ErrorReport& body);
// GET "/publish-requests".
base::Result<std::vector<protocol::PublishRequest>> get_publish_requests(const api::CloudClient& client);
// POST "/publish-requests/{request}/answer".
base::Status post_publish_request_answer(const api::CloudClient& client, std::string_view request_id,
                                         const protocol::PublishAnswer& body);

}  // namespace cloud::endpoints
