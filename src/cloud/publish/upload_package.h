#pragma once
// A local mod, a folder or one script, made into the draft package an upload sends: its files
// walked and limited, its entry, namespace, permissions and client requirement derived, the
// libraries it imports declared and locked, and the protocol's rules applied. Reads only.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/publish/local_mod.h"
#include "protocol/enums.h"
#include "protocol/link_file.h"
#include "protocol/package.h"

namespace cloud::publish {

// Fails with the first failing check's message; `permissions` may be empty and is merged
// with those the mod's experience asks for.
base::Result<protocol::DraftPackage> build_upload_package(const LocalMod& mod, std::string name, std::string version,
                                                          std::vector<protocol::Scope> permissions);

// Whether `folder`, built as the link's mod in `namespace_`, is still the package whose hash
// the link records, so it was not edited since that upload or install. Links written before
// packages carried a namespace or a client requirement match without them. Any failure: false.
bool local_package_hash(const std::filesystem::path& folder, std::string_view namespace_,
                        const protocol::Installed& link);

}  // namespace cloud::publish
