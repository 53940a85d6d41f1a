#pragma once
// The presigned object-store addresses handed out for a package's assets, and how they are
// matched to the assets. The request body is PresignAssetsRequest.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/json.h"
#include "protocol/package.h"
#include "protocol/requests.h"

namespace protocol {

// Both addresses authorise themselves: they are credentials, never shown or logged whole.
struct PresignAssetSlot {
    std::string sha256;
    std::string upload_url;  // PUT of the bytes
    std::string head_url;    // HEAD: is the object already stored?
    bool operator==(const PresignAssetSlot&) const = default;
};

struct PresignAssetsResponse {
    std::vector<PresignAssetSlot> assets;
    bool operator==(const PresignAssetsResponse&) const = default;
};

// One item per asset, in the package's order.
PresignAssetsRequest presign_request(const std::vector<PackageAsset>& assets);

// For each asset, the index of the slot that carries its digest. Slots are matched by
// `sha256`, not by position, and each slot serves one asset: a server that answers more or
// fewer slots than assets, or none for some asset, fails the upload rather than leaving an
// asset unsent.
base::Result<std::vector<size_t>> match_asset_slots(const std::vector<PackageAsset>& assets,
                                                    const std::vector<PresignAssetSlot>& slots);

// A presigned address cut down to scheme, host and path, safe for messages and the log:
// the query, where the signature lives, never appears.
std::string redact_presigned_url(std::string_view url);

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<PresignAssetSlot> {
    using R = PresignAssetSlot;
    static constexpr std::string_view name = "PresignAssetSlot";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("sha256", &R::sha256), required("upload_url", &R::upload_url),
                                                   required("head_url", &R::head_url));
};

template <>
struct RecordTraits<PresignAssetsResponse> {
    static constexpr std::string_view name = "PresignAssetsResponse";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("assets", &PresignAssetsResponse::assets));
};

}  // namespace protocol::json
