/*
 * Asks for packages, upload slots and grants, and hands the decoded answers to the caller. Whether
 * a package is named by project and revision, by a lock or by a requirement, it arrives as the
 * same DownloadPackage, so later steps can treat the three alike. Nothing is unpacked, uploaded or
 * cached here.
 */
#include "cloud/endpoints/packages.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;

base::Result<protocol::DownloadPackage> get_revision_package(const api::CloudClient& client, std::string_view project_id,
                                                             std::string_view revision_id) {
    // The project id fills the first placeholder and the revision id the second. Both are plain
    // string views, so the compiler does not notice a swapped pair.
    return api::api_get<protocol::DownloadPackage>(client,
                                                   path_with("/projects/{}/revisions/{}/package", project_id, revision_id));
}

base::Result<protocol::DownloadPackage> post_dependencies_fetch(const api::CloudClient& client,
                                                                const protocol::DependencyFetchRequest& body) {
    return api::api_post<protocol::DownloadPackage>(client, "/dependencies/fetch", body);
}

base::Result<protocol::DownloadPackage> post_dependencies_resolve(const api::CloudClient& client,
                                                                  const protocol::DependencyResolveRequest& body) {
    return api::api_post<protocol::DownloadPackage>(client, "/dependencies/resolve", body);
}

// This only obtains the slots; sending the asset bytes is a separate step left to the caller.
base::Result<protocol::PresignAssetsResponse> post_assets_presign(const api::CloudClient& client,
                                                                  const protocol::PresignAssetsRequest& body) {
    return api::api_request<protocol::PresignAssetsResponse>(client, "POST", "/assets/presign", &body);
}

base::Result<protocol::ModGrant> post_mod_grant(const api::CloudClient& client, const protocol::ModGrantRequest& body) {
    return api::api_post<protocol::ModGrant>(client, "/mod-grants", body);
}

}  // namespace cloud::endpoints
