#pragma once
// A built package against the server's latest revision: its files described as the server
// describes a revision's, which paths are new, changed, removed or unchanged, and which files
// the upload can leave out because the server holds them already. No file is read: package
// files are hashed from the Base64 already in memory, assets by their recorded digest.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/package.h"
#include "protocol/revision.h"

namespace cloud::publish {

struct FileChanges {
    std::vector<std::string> new_{};     // local paths the server list lacks
    std::vector<std::string> changed{};  // local paths whose hash differs from the server's
    std::vector<std::string> removed{};  // server paths the local list lacks
    std::vector<std::string> unchanged{};
    // Whether any file is new, changed or removed; unchanged files never count.
    bool has_changes() const { return !new_.empty() || !changed.empty() || !removed.empty(); }
    bool operator==(const FileChanges&) const = default;
};

// What an upload with a base revision sends: the files to send whole, and the paths of those
// the base holds with the same hash.
struct FileSplit {
    std::vector<protocol::PackageFile> files;
    std::vector<std::string> kept;
};

// `mods`/"@{namespace}"/`name` with a namespace, else `mods`/`name`.
std::filesystem::path mod_folder_path(const std::filesystem::path& mods, const std::optional<std::string>& namespace_,
                                      std::string_view name);

// One entry per file (SHA-256 and size of its decoded bytes; data that does not decode counts
// as no bytes) and per asset (as recorded), sorted by path.
std::vector<protocol::RevisionFile> local_file_list(const protocol::DraftPackage& package);

// Paths compared exactly, hashes byte for byte (an upper-case server hash never matches);
// sizes are not compared.
FileChanges diff_file_lists(std::span<const protocol::RevisionFile> local,
                            std::span<const protocol::RevisionFile> server);

// Against an empty server list every file is sent. Assets take no part: they are uploaded on
// their own.
FileSplit split_kept_files(std::vector<protocol::PackageFile> files, std::span<const protocol::RevisionFile> server);

}  // namespace cloud::publish
