/*
 * Reads a platform's current client build, asks for a place to upload a new one and registers it,
 * each through a path built from the platform name.
 */
#include "cloud/endpoints/client_releases.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;

base::Result<protocol::ClientRelease> get_client_release(const api::CloudClient& client, std::string_view platform) {
    // The name becomes one encoded segment: "windows" gives "/clients/windows", and "a/b" gives
    // "/clients/a%2Fb".
    return api::api_request<protocol::ClientRelease>(client, "GET", path_with("/clients/{}", platform));
}

// Returns only the grant; the build itself is not sent here.
base::Result<protocol::ClientUploadGrant> post_client_upload(const api::CloudClient& client, std::string_view platform,
                                                             const protocol::ClientUploadRequest& body) {
    return api::api_post<protocol::ClientUploadGrant>(client, path_with("/clients/{}/upload", platform), body);
}

base::Result<protocol::ClientRelease> post_client_release(const api::CloudClient& client, std::string_view platform,
                                                          const protocol::ClientReleaseRequest& body) {
    return api::api_post<protocol::ClientRelease>(client, path_with("/clients/{}/release", platform), body);
}

}  // namespace cloud::endpoints
