#pragma once
// After the server has stored an uploaded revision, the mod's link file records it, so the
// local copy knows its project, its revision and the hash it was uploaded with.
#include <string>

#include "base/result.h"
#include "cloud/publish/local_mod.h"
#include "protocol/package.h"
#include "protocol/revision.h"

namespace cloud::publish {

// Fails with the package hash's own text, "Server returned a different package hash", or one
// beginning "Draft uploaded" when the link could not be written: the revision is on the server
// by then either way.
base::Status record_draft_upload(const LocalMod& mod, const protocol::DraftPackage& package,
                                 const protocol::DraftRevision& revision, std::string server);

}  // namespace cloud::publish
