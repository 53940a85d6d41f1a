#pragma once
// Moving packages and the rights to use them: a revision's whole package, dependencies by
// lock or by requirement, upload slots for a package's assets, and a short-lived grant of a
// release's room permissions.
#include <string_view>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/asset_upload.h"
#include "protocol/mod_grant.h"
#include "protocol/requests.h"
#include "protocol/revision.h"

namespace cloud::endpoints {

// GET "/projects/{project}/revisions/{revision}/package".
base::Result<protocol::DownloadPackage> get_revision_package(const api::CloudClient& client, std::string_view project_id,
                                                             std::string_view revision_id);
// POST "/dependencies/fetch": a dependency as a known revision's lock pins it.
base::Result<protocol::DownloadPackage> post_dependencies_fetch(const api::CloudClient& client,
                                                                const protocol::DependencyFetchRequest& body);
// POST "/dependencies/resolve": the package that meets a name and a requirement.
base::Result<protocol::DownloadPackage> post_dependencies_resolve(const api::CloudClient& client,
                                                                  const protocol::DependencyResolveRequest& body);
// POST "/assets/presign"; pair the slots with protocol::match_asset_slots.
base::Result<protocol::PresignAssetsResponse> post_assets_presign(const api::CloudClient& client,
                                                                  const protocol::PresignAssetsRequest& body);
// POST "/mod-grants".
base::Result<protocol::ModGrant> post_mod_grant(const api::CloudClient& client, const protocol::ModGrantRequest& body);

}  // namespace cloud::endpoints
