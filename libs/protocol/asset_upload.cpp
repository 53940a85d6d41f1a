/*
 * Prepares the upload of a package's assets: it builds the request for upload slots, pairs the
 * offered slots with the assets by digest, and shortens slot addresses for display. The indices
 * from `match_asset_slots` follow the order of `assets`.
 */
#include "protocol/asset_upload.h"

#include <deque>
#include <map>

#include <fmt/format.h>

#include "base/url.h"

namespace protocol {

PresignAssetsRequest presign_request(const std::vector<PackageAsset>& assets) {
    PresignAssetsRequest request;
    request.assets.reserve(assets.size());
    for (const PackageAsset& asset : assets) request.assets.push_back({asset.sha256, asset.size});
    return request;
}

base::Result<std::vector<size_t>> match_asset_slots(const std::vector<PackageAsset>& assets,
                                                    const std::vector<PresignAssetSlot>& slots) {
    if (slots.size() != assets.size())
        return base::fail(fmt::format("The server offered {} upload slots for {} assets", slots.size(), assets.size()));
    // Two assets with the same bytes were asked for twice, so each gets a slot of its own.
    std::map<std::string_view, std::deque<size_t>> free_slots;
    // Queues slot indices per digest in the server's order. Assets with digests A, B, A and slots
    // A, A, B are matched to 0, 2, 1.
    for (size_t i = 0; i < slots.size(); ++i) free_slots[slots[i].sha256].push_back(i);
    std::vector<size_t> matched;
    matched.reserve(assets.size());
    for (const PackageAsset& asset : assets) {
        auto found = free_slots.find(asset.sha256);
        // The second test catches a digest whose slots have all been taken by earlier assets.
        if (found == free_slots.end() || found->second.empty())
            return base::fail(fmt::format("The server offered no upload slot for {}", asset.path));
        matched.push_back(found->second.front());
        found->second.pop_front();
    }
    return matched;
}

std::string redact_presigned_url(std::string_view url) {
    const auto parsed = base::parse_url(url);
    // The fixed text repeats nothing of an address that could not be taken apart.
    if (!parsed || !parsed->host) return "(an unreadable address)";
    std::string out = fmt::format("{}://{}", parsed->scheme, *parsed->host);
    if (parsed->port) out += fmt::format(":{}", *parsed->port);
    return out + parsed->path;
}

}  // namespace protocol
