#include "cloud/publish/upload_assets.h"

#include <fmt/format.h>

#include <chrono>

#include "base/files.h"
#include "base/sha256.h"
#include "cloud/endpoints/packages.h"
#include "cloud/install/file_hash.h"
#include "cloud/storage_address.h"
#include "http/perform.h"
#include "protocol/asset_upload.h"

namespace cloud::publish {
namespace {

using namespace std::chrono_literals;

std::string upload_failure(const protocol::PackageAsset& asset, std::string_view why) {
    return fmt::format("uploading asset {} to R2: {}", asset.path, why);
}

// Storage requests carry no "Authorization": the address authorises itself, and the
// session token must never reach the storage host.
http::Request storage_request(std::string method, std::string url, std::chrono::milliseconds limit) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.total_limit = limit;
    request.follow_redirects = false;
    return request;
}

// Only a 200 says the object is there; any other answer, or none, means it must be put.
bool already_stored(const std::string& head_url) {
    const auto response = http::perform(storage_request("HEAD", head_url, 10s));
    return response && response->status == 200;
}

// The bytes to put, read once and checked against the package's digest, so what is stored
// is what the revision names even when the file was edited after the package was built.
base::Result<std::string> asset_bytes(const LocalMod& mod, const protocol::PackageAsset& asset) {
    const std::filesystem::path file = mod.folder / base::path_from_utf8(asset.path);
    // One byte past the recorded size tells a grown file without reading all of it.
    auto bytes = install::read_file_up_to(file, asset.size + 1);
    if (!bytes) return base::fail(fmt::format("reading {}: {}", asset.path, bytes.error()));
    if (bytes->size() != asset.size || base::sha256_hex(*bytes) != asset.sha256)
        return base::fail(upload_failure(asset, "the file changed since the package was built"));
    return bytes;
}

base::Status put_asset(const protocol::PackageAsset& asset, const std::string& upload_url, std::string bytes) {
    http::Request request = storage_request("PUT", upload_url, 300s);
    request.headers.push_back("Content-Type: application/octet-stream");
    request.body = std::move(bytes);
    const auto response = http::perform(request);
    if (!response) return base::fail(upload_failure(asset, response.error().reason));
    if (response->status >= 400)
        return base::fail(upload_failure(
            asset, fmt::format("{}: status code {}", protocol::redact_presigned_url(upload_url), response->status)));
    return {};
}

}  // namespace

base::Status upload_assets(const api::CloudClient& client, const LocalMod& mod, const protocol::DraftPackage& package) {
    if (package.assets.empty()) return {};
    const protocol::PresignAssetsResponse presigned =
        TRY(endpoints::post_assets_presign(client, protocol::presign_request(package.assets)));
    const std::vector<size_t> slot_of = TRY(protocol::match_asset_slots(package.assets, presigned.assets));
    // Every address is checked before the first request, so a bad answer sends nothing.
    for (size_t i = 0; i < package.assets.size(); ++i) {
        const protocol::PresignAssetSlot& slot = presigned.assets[slot_of[i]];
        if (!is_storage_address(slot.head_url) || !is_storage_address(slot.upload_url))
            return base::fail(upload_failure(package.assets[i], "unsupported address"));
    }
    for (size_t i = 0; i < package.assets.size(); ++i) {
        const protocol::PackageAsset& asset = package.assets[i];
        const protocol::PresignAssetSlot& slot = presigned.assets[slot_of[i]];
        if (already_stored(slot.head_url)) continue;
        std::string bytes = TRY(asset_bytes(mod, asset));
        TRY_VOID(put_asset(asset, slot.upload_url, std::move(bytes)));
    }
    return {};
}

}  // namespace cloud::publish
