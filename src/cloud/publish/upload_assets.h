#pragma once
// Sending a draft package's assets to object storage before the revision that names them:
// the server presigns one slot per asset, an asset already stored is skipped, and the rest
// are read from the mod folder and put, one at a time. The presigned addresses are
// credentials in their own right; no text made here carries their query.
#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/publish/local_mod.h"
#include "protocol/package.h"

namespace cloud::publish {

// Fails with the presign request's text, a refusal of the slots, "reading {}: {}", or
// "uploading asset {} to R2: {}". What was stored before a failure stays stored; a later
// upload skips it.
base::Status upload_assets(const api::CloudClient& client, const LocalMod& mod, const protocol::DraftPackage& package);

}  // namespace cloud::publish
