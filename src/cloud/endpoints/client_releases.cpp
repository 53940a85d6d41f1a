#include "cloud/endpoints/client_releases.h"

#include "cloud/endpoints/call.h"

namespace cloud {

using endpoints::path_with;

base::Result<protocol::ClientRelease> get_client_release(const CloudClient& client, std::string_view platform) {
    return api_request<protocol::ClientRelease>(client, "GET", path_with("/clients/{}", platform));
}

base::Result<protocol::ClientUploadGrant> post_client_upload(const CloudClient& client, std::string_view platform,
                                                             const protocol::ClientUploadRequest& body) {
    return api_post<protocol::ClientUploadGrant>(client, path_with("/clients/{}/upload", platform), body);
}

base::Result<protocol::ClientRelease> post_client_release(const CloudClient& client, std::string_view platform,
                                                          const protocol::ClientReleaseRequest& body) {
    return api_post<protocol::ClientRelease>(client, path_with("/clients/{}/release", platform), body);
}

}  // namespace cloud
