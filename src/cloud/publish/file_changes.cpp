/*
 * Compares a mod's local files with those of a server revision by path and content hash.
 * local_file_list turns a package into the same kind of entries the server lists, and
 * diff_file_lists sorts two such lists into new, changed, unchanged and removed paths.
 * split_kept_files uses the same hashes to separate files the server already holds from those that
 * still have to be sent.
 */
#include "cloud/publish/file_changes.h"

#include <algorithm>

#include "base/base64.h"
#include "base/files.h"
#include "base/sha256.h"

namespace cloud::publish {
namespace {

// The digest and length of a package file's bytes; Base64 that does not decode is no bytes.
protocol::RevisionFile describe(const protocol::PackageFile& file) {
    // Hash and size are those of the decoded bytes, not of the Base64 text: "aGk=" decodes to "hi"
    // and gives size 2.
    const std::string bytes = base::base64_decode(file.data).value_or(std::string{});
    return {file.path, base::sha256_hex(bytes), bytes.size()};
}

// A package holds fewer than 512 entries, so a scan costs less than building an index.
const protocol::RevisionFile* find_path(std::span<const protocol::RevisionFile> list, std::string_view path) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.path == path; });
    return found == list.end() ? nullptr : &*found;
}

}  // namespace

std::filesystem::path mod_folder_path(const std::filesystem::path& mods, const std::optional<std::string>& namespace_,
                                      std::string_view name) {
    // Namespace "ann" and name "tools" give mods/@ann/tools; without a namespace it is mods/tools.
    if (namespace_) return mods / base::path_from_utf8("@" + *namespace_) / base::path_from_utf8(name);
    return mods / base::path_from_utf8(name);
}

std::vector<protocol::RevisionFile> local_file_list(const protocol::DraftPackage& package) {
    std::vector<protocol::RevisionFile> list;
    list.reserve(package.files.size() + package.assets.size());
    for (const protocol::PackageFile& file : package.files) list.push_back(describe(file));
    // Assets already carry their hash and size, so nothing is decoded for them.
    for (const protocol::PackageAsset& asset : package.assets) list.push_back({asset.path, asset.sha256, asset.size});
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return list;
}

// With local a, b, c and server b, c, d, where only c's hash differs, a is new, b unchanged, c
// changed and d removed. Sizes are not compared. The results follow the order of the input lists.
FileChanges diff_file_lists(std::span<const protocol::RevisionFile> local,
                            std::span<const protocol::RevisionFile> server) {
    FileChanges changes;
    for (const protocol::RevisionFile& entry : local) {
        const protocol::RevisionFile* on_server = find_path(server, entry.path);
        if (!on_server)
            changes.new_.push_back(entry.path);
        else if (on_server->hash != entry.hash)
            changes.changed.push_back(entry.path);
        else
            changes.unchanged.push_back(entry.path);
    }
    for (const protocol::RevisionFile& entry : server)
        if (!find_path(local, entry.path)) changes.removed.push_back(entry.path);
    return changes;
}

FileSplit split_kept_files(std::vector<protocol::PackageFile> files, std::span<const protocol::RevisionFile> server) {
    FileSplit split;
    // With nothing on the server every file must be sent, so the decoding and hashing are skipped.
    if (server.empty()) {
        split.files = std::move(files);
        return split;
    }
    for (protocol::PackageFile& file : files) {
        const protocol::RevisionFile local = describe(file);
        // Path and hash must match in the same entry, so a renamed file is sent again although its
        // content is known.
        const bool held = std::any_of(server.begin(), server.end(), [&](const protocol::RevisionFile& entry) {
            return entry.path == local.path && entry.hash == local.hash;
        });
        // A held file is reduced to its path and its data is dropped; the others move over whole,
        // in their original order.
        if (held)
            split.kept.push_back(std::move(file.path));
        else
            split.files.push_back(std::move(file));
    }
    return split;
}

}  // namespace cloud::publish
