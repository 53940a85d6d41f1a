#include "cloud/install/download_assets.h"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <string_view>
#include <system_error>

#include "base/base64.h"
#include "base/files.h"
#include "base/sha256.h"
#include "base/text.h"
#include "base/uuid.h"
#include "cloud/dependency_artifacts.h"
#include "cloud/install/file_hash.h"
#include "cloud/storage_address.h"
#include "http/perform.h"
#include "protocol/dependency_cache.h"
#include "protocol/link_file.h"
#include "sys/rename.h"
#include "sys/trash.h"

namespace cloud::install {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxAssetBytes = 64u << 20;
// How much of an error answer's body the message quotes.
constexpr std::size_t kErrorStartBytes = 512;

base::Status make_parent_folders(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return base::fail(ec.message());
    return {};
}

base::Status write_files(const protocol::DraftPackage& package, const fs::path& staging) {
    for (const protocol::PackageFile& file : package.files) {
        const fs::path path = staging / base::path_from_utf8(file.path);
        TRY_VOID(make_parent_folders(path));
        const std::string bytes = TRY(base::base64_decode(file.data));
        TRY_VOID(base::write_file_new(path, bytes));
    }
    return {};
}

// The replaced copy's file when it holds exactly the asset's bytes.
std::optional<std::string> reusable_copy(const fs::path& target, const protocol::PackageAsset& asset) {
    auto bytes = read_file_up_to(target / base::path_from_utf8(asset.path), asset.size + 1);
    if (!bytes || base::sha256_hex(*bytes) != asset.sha256) return std::nullopt;
    return std::move(*bytes);
}

// The asset's verified bytes from its address; one byte past the limit is read so that a
// longer body fails the digest instead of being cut to fit.
base::Result<std::string> fetch_asset(const protocol::PackageAsset& asset) {
    if (asset.url.empty()) return base::fail(fmt::format("Missing download URL for asset {}", asset.path));
    if (!cloud::is_storage_address(asset.url))
        return base::fail(fmt::format("downloading asset {}: unsupported address", asset.path));
    http::Request request;
    request.url = asset.url;
    request.total_limit = 300s;
    request.follow_redirects = false;
    request.body_cap = [](long status) { return status >= 400 ? kErrorStartBytes : kMaxAssetBytes + 1; };
    request.reserve_bytes = static_cast<std::size_t>(std::min<uint64_t>(asset.size, kMaxAssetBytes + 1));
    auto response = http::perform(request);
    if (!response) return base::fail(fmt::format("downloading asset {}: {}", asset.path, response.error().reason));
    if (response->status >= 400) {
        const std::string_view body = response->body;
        const std::string_view start = base::is_valid_utf8(body) ? body : std::string_view();
        return base::fail(fmt::format("downloading asset {}: HTTP {} {}", asset.path, response->status, start));
    }
    if (!response->broken_off.empty())
        return base::fail(fmt::format("reading asset {}: {}", asset.path, response->broken_off));
    if (base::sha256_hex(response->body) != asset.sha256)
        return base::fail(fmt::format("Asset {} failed SHA-256 verification", asset.path));
    return std::move(response->body);
}

base::Status write_assets(const StagedInstall& staged) {
    for (const protocol::PackageAsset& asset : staged.download.package.assets) {
        const fs::path path = staged.staging / base::path_from_utf8(asset.path);
        TRY_VOID(make_parent_folders(path));
        std::optional<std::string> bytes;
        if (staged.target) bytes = reusable_copy(*staged.target, asset);
        if (!bytes) bytes = TRY(fetch_asset(asset));
        TRY_VOID(base::write_file_new(path, *bytes));
    }
    return {};
}

// Whether a path of the replaced copy (relative, "/"-separated) is one an install writes.
struct InstallPaths {
    std::set<std::string, std::less<>> paths;

    explicit InstallPaths(const protocol::DraftPackage& package) {
        for (const protocol::PackageFile& file : package.files) paths.insert(file.path);
        for (const protocol::PackageAsset& asset : package.assets) paths.insert(asset.path);
        paths.insert(std::string(protocol::link_file_name));
    }
    bool holds(std::string_view path) const {
        const std::string_view first = path.substr(0, path.find('/'));
        return first == protocol::dependency_cache_folder || paths.contains(path);
    }
};

// Moves `path` to the wastebasket under its place in the mods folder; false when it could not.
bool move_to_trash(const fs::path& path, const fs::path& mods, const fs::path& in_mods) {
    const fs::path destination = sys::trash_destination(mods, in_mods);
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (!ec) fs::rename(path, destination, ec);
    return !ec;
}

// Moves every file of the replaced copy that the new package does not hold (a user's own
// notes, saves or edits) to the wastebasket; false when one could not be moved, so that the
// backup is kept instead of removed.
bool keep_foreign_files(const StagedInstall& staged, const fs::path& backup) {
    const fs::path in_mods = staged.install_folder.lexically_relative(staged.mods);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(backup, ec);
    // A replaced copy that was a link to a folder elsewhere is only unlinked: that folder is
    // not the install's to sweep. One that was a file is all the user's.
    if (fs::is_symlink(status)) return true;
    if (!fs::is_directory(status)) return move_to_trash(backup, staged.mods, in_mods);
    const InstallPaths written(staged.download.package);
    bool all_kept = true;
    fs::recursive_directory_iterator it(backup, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
        const fs::path relative = it->path().lexically_relative(backup);
        if (!written.holds(relative.generic_string()) && !move_to_trash(it->path(), staged.mods, in_mods / relative))
            all_kept = false;
    }
    return all_kept && !ec;
}

base::Status move_into_place(const StagedInstall& staged) {
    const bool replacing = staged.target && *staged.target == staged.install_folder;
    if (!replacing) return sys::rename_no_replace(staged.staging, staged.install_folder);
    const fs::path backup = staged.mods / fmt::format(".cloud-old-{}", base::random_uuid_v4());
    TRY_VOID(sys::rename_no_replace(staged.install_folder, backup));
    if (base::Status moved = sys::rename_no_replace(staged.staging, staged.install_folder); !moved) {
        // The old copy goes back under its own name; should that fail too it stays in the backup.
        (void)sys::rename_no_replace(backup, staged.install_folder);
        return moved;
    }
    if (keep_foreign_files(staged, backup)) {
        std::error_code ignored;
        fs::remove_all(backup, ignored);
    }
    return {};
}

}  // namespace

base::Result<fs::path> download_assets(const StagedInstall& staged) {
    const protocol::DraftPackage& package = staged.download.package;
    TRY_VOID(write_files(package, staged.staging));
    TRY_VOID(write_assets(staged));
    TRY_VOID(cloud::verify_dependency_artifacts(staged.staging, package, staged.artifacts));
    const protocol::Installed link =
        protocol::installed_from(staged.download.revision, package, staged.server, staged.pinned);
    TRY_VOID(protocol::write_link_file(staged.staging / protocol::link_file_name, link));
    TRY_VOID(move_into_place(staged));
    return staged.install_folder / base::path_from_utf8(package.entry);
}

}  // namespace cloud::install
