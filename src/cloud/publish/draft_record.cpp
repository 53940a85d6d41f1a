/*
 * Checks that the server stored the same content as the local package, then writes the mod's link
 * file.
 */
#include "cloud/publish/draft_record.h"

#include <fmt/format.h>

#include "cloud/mod_link.h"
#include "protocol/link_file.h"

namespace cloud::publish {

base::Status record_draft_upload(const LocalMod& mod, const protocol::DraftPackage& package,
                                 const protocol::DraftRevision& revision, std::string server) {
    const std::string hash = TRY(package.content_hash());
    // Comes before the write, so a mismatch leaves any existing link file untouched instead of
    // recording a revision that differs from the local files.
    if (hash != revision.release.attribution.content_hash) return base::fail("Server returned a different package hash");
    const protocol::Installed link = protocol::installed_from(revision, package, std::move(server), false);
    const base::Status written = protocol::write_link_file(mod_link_file_name(mod), link);
    if (written) return {};
    // This error already explains itself, so it skips the general wording used below.
    if (written.error() == protocol::symlinked_link_file)
        return base::fail(fmt::format("Draft uploaded; {}", protocol::symlinked_link_file));
    return base::fail(fmt::format("Draft uploaded, but could not save local status: {}", written.error()));
}

}  // namespace cloud::publish
