#pragma once
// Builds of the app itself, per platform: the newest one, which the update check reads, and
// the upload and registration of a new one by the command line. The platform goes into the
// path as typed ("Windows" is not "windows").
#include <string_view>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/client_release.h"

namespace cloud::endpoints {

// GET "/clients/{platform}". The update check asks with a client that holds no token.
base::Result<protocol::ClientRelease> get_client_release(const api::CloudClient& client, std::string_view platform);
// POST "/clients/{platform}/upload": where to upload the build.
base::Result<protocol::ClientUploadGrant> post_client_upload(const api::CloudClient& client, std::string_view platform,
                                                             const protocol::ClientUploadRequest& body);
// POST "/clients/{platform}/release": registers the uploaded (or linked) build.
base::Result<protocol::ClientRelease> post_client_release(const api::CloudClient& client, std::string_view platform,
                                                          const protocol::ClientReleaseRequest& body);

}  // namespace cloud::endpoints
